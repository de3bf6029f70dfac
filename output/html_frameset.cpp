// The frameset file (the file the user chose) and the navigation page shown
// in its upper frame. The navigation script rebuilds page addresses from the
// base name, the zero-padded page number and the extension, so it relies on
// the page mask "_<%p0>". The navigation page lies beside the pages, so the
// addresses are relative to it.
#include <string>
#include <vector>

#include "output/html_generator.h"
#include "output/html_text.h"

namespace output {
namespace {

// Frame sources go through UrlPath first and HtmlEscape last, because the result sits inside a
// double-quoted HTML attribute.
std::string Quote(std::string_view url) { return HtmlEscape(UrlPath(url)); }

}  // namespace

// Writes the file the user chose as a frameset: a 30-pixel upper frame holding the navigation page
// and a lower frame opening page 1.
bool HtmlGenerator::WriteFrameset() {
  std::string base = Base();
  // The extension is cut to 10 characters and clipped before it goes into the navigation page's
  // address.
  std::string ext = ClipText(OUTNAMEG.Extension().substr(0, 10));
  // With subdirectories on, the pages and the navigation page lie in base + FILESSUBDIRECTORY
  // below the frameset's directory, e.g. "Rep_Files/" for base "Rep" and the default "_Files";
  // addresses start with "./" so they resolve against the frameset.
  std::string in_sub = CREATESUBDIRECTORY ? base + FILESSUBDIRECTORY + "/" : std::string();
  // Page 1's name carries the mask's page part: base "Rep", extension ".HTM" and 120 pages give
  // "Rep_001.HTM".
  std::string first_page = "./" + in_sub + OUTNAMEG.GetName(kNameFile, 1);
  // The navigation page is named base + "_pgNav" + extension, the same name WriteNavigation writes
  // it under.
  std::string nav_prefix = "./" + in_sub + base + "_";
  std::string title = HtmlEscape(ClipText(DOCUMENTNAME));

  // Page 0 gives no page part, so the frameset takes exactly the name that was chosen.
  OUTPUT.SetTargetName(OUTNAMEG.GetName(kNameFull, 0));
  // A false return reaches EndDocument, which then abandons every staged file of the document.
  if (!OUTPUT.OpenFile(true)) return false;
  const std::vector<std::string> lines = {
      "<html>",
      "<head>",
      "<title>" + title + "</title>",
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">",
      "<meta name=\"generator\" content=\"Volterm Report Output Manager\">",
      "</head>",
      "<frameset rows=\"30,*\" frameborder=\"NO\" border=\"0\" framespacing=\"0\" cols=\"*\">",
      "  <frame name=\"NavFrame\" scrolling=\"NO\" noresize src=\"" +
          Quote(nav_prefix + "pgNav" + ext) + "\" marginheight=\"0\">",
      "  <frame name=\"RptFrame\" src=\"" + Quote(first_page) + "\" marginheight=\"0\">",
      "</frameset>",
      "<noframes>",
      "<body bgcolor=\"#FFFFFF\"topmargin=0 bottommargin=0 leftmargin=0 rightmargin=0>",
      "</body>",
      "</noframes>",
      "</html>",
  };
  // WriteLine results are not checked here; CloseFile's result stands for the whole file.
  for (const std::string& line : lines) OUTPUT.WriteLine(line);
  return OUTPUT.CloseFile();
}

// Writes the navigation page: a script holding the page count, padding width and extension, plus
// links that move the lower frame.
bool HtmlGenerator::WriteNavigation() {
  std::string base = Base();
  std::string ext = ClipText(OUTNAMEG.Extension().substr(0, 10));
  // ext_url serves twice: as the script's extension and, through its length, as extensionwidth,
  // which currentPage uses to cut the page number out of the frame's address.
  std::string ext_url = UrlPath(ext);
  std::string title = HtmlEscape(ClipText(DOCUMENTNAME));
  std::string n = std::to_string(TOTALPAGENO);
  // pagenumpad is the digit count of the total, e.g. 3 for 120 pages, the same width FileNamer
  // pads page numbers to for a "<%p0>" mask, so script-built names meet the written files; a
  // negative total counts as 0.
  std::string pad_width = std::to_string(std::to_string(TOTALPAGENO < 0 ? 0 : TOTALPAGENO).size());

  // The file lands in the directory that WriteFrameset's upper frame points at, beside the page
  // files.
  std::string nav_file = CREATESUBDIRECTORY
                             ? Dir() + base + FILESSUBDIRECTORY + "/" + base + "_pgNav" +
                                   OUTNAMEG.Extension()
                             : Dir() + base + "_pgNav" + OUTNAMEG.Extension();
  OUTPUT.SetTargetName(nav_file);
  if (!OUTPUT.OpenFile(true)) return false;

  // basename holds no directory: the navigation page lies beside the pages, so "Rep_" + padded
  // number + extension resolves to a page file.
  std::vector<std::string> lines = {
      "<html>",
      "<head>",
      "<title>" + title + "</title>",
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">",
      "<meta name=\"generator\" content=\"Volterm Report Output Manager\">",
      "<script>",
      "<!--",
      "var basename        = \"" + JsEscape(UrlPath(base + "_")) + "\";",
      "",
  };
  // No correction of the base name for browsers naming themselves
  // "Netscape": every current browser does, resolves the page addresses
  // against the navigation page as it should, and would be sent into a
  // directory that does not exist.
  const std::vector<std::string> rest = {
      "",
      "var pages           = " + n + ";",
      "var pagenumpad      = " + pad_width + ";",
      "var extension       = '" + JsEscape(ext_url) + "';",
      "var extensionwidth  = " + std::to_string(ext_url.size()) + ";",
      "",
      "var firstpage   = basename + '' + pad(1,pagenumpad) +  extension;",
      "var lastpage    = basename + '' + pad(pages,pagenumpad) +  extension;",
      "",
      "function loadRptPage() {",
      "   if (document.frmNav.selPage.options[document.frmNav.selPage.selectedIndex].value != "
      "\"\") {",
      "     parent.RptFrame.location.href = "
      "document.frmNav.selPage.options[document.frmNav.selPage.selectedIndex].value;",
      "   }",
      "}",
      "",
      "function pad(number,length) {",
      "    var str = '' + number;",
      "    while (str.length < length)",
      "    str = '0' + str;",
      "    return str;",
      "}",
      "",
      "function loadOptions() {",
      "    var pgName = '';",
      "    var i = 0;",
      "    with (document.frmNav) {",
      "        selPage.options.length = 0;",
      "        selPage.options[0] = new Option('" + JsEscape(ClipText(NAVPAGE0)) + "','');",
      "        for (i = 1; i <= pages; i++) {",
      "            pgName = '" + JsEscape(ClipText(NAVPAGETEXT)) + "' + pad(i,pagenumpad) ;",
      "            selPage.options[i] = new Option(pgName, basename + pad(i,pagenumpad) + "
      "extension);",
      "        }",
      "    }",
      "}",
      "",
      "function quickNav(page) {",
      " var thisPage = currentPage();",
      "",
      "    switch (page) {",
      "    case 'First':",
      "        parent.RptFrame.location.href = firstpage;",
      "        document.frmNav.selPage.selectedIndex = 1;",
      "        break",
      "    case 'Prior':",
      "        if (thisPage > 1) {",
      "            parent.RptFrame.location.href = basename + '' + pad((thisPage-1),pagenumpad) "
      "+ extension;",
      "            document.frmNav.selPage.selectedIndex = thisPage-1;",
      "            }",
      "        break",
      "    case 'Next':",
      "        if (thisPage < pages) {",
      "            parent.RptFrame.location.href = basename + '' + pad((thisPage+1),pagenumpad) "
      "+ extension;",
      "            document.frmNav.selPage.selectedIndex = thisPage+1;",
      "            }",
      "        break",
      "    case 'Last':",
      "        parent.RptFrame.location.href = lastpage;",
      "        document.frmNav.selPage.selectedIndex = pages;",
      "        break",
      "    default:",
      "    }",
      "",
      "}",
      "",
      "function currentPage() {",
      " var strURL     = parent.RptFrame.location.href + '';",
      " var startpos   = pagenumpad + extensionwidth;",
      " var endpos     = extensionwidth;",
      " return( Math.abs(strURL.slice(strURL.length-startpos,strURL.length-endpos)) );",
      "}",
      "",
      "// -->",
      "</script>",
      "</head>",
      "<body bgcolor=\"#C0C0C0\" topmargin=0 bottommargin=0 leftmargin=0 rightmargin=0 "
      "onload=\"JAVASCRIPT:loadOptions();JAVASCRIPT:quickNav('First');\">",
      "",
      "<table align=\"center\">",
      "<tr>",
      "    <td valign=\"middle\"><a href=\"JAVASCRIPT:quickNav('First');\">[" +
          HtmlEscape(ClipText(NAVFIRST)) + "]</a></td>",
      "    <td valign=\"middle\"><a href=\"JAVASCRIPT:quickNav('Prior');\">[" +
          HtmlEscape(ClipText(NAVPRIOR)) + "]</a></td>",
      "    <td valign=\"middle\"><a href=\"JAVASCRIPT:quickNav('Next');\">[" +
          HtmlEscape(ClipText(NAVNEXT)) + "]</a></td>",
      "    <td valign=\"middle\"><a href=\"JAVASCRIPT:quickNav('Last');\">[" +
          HtmlEscape(ClipText(NAVLAST)) + "]</a></td>",
      "    <td>&nbsp;</td>",
      "    <form id=\"frmNav\" name=\"frmNav\" method=\"POST\">",
      "    <td><select id=\"selPage\" name=\"selPage\" width=\"10\"></select></td>",
      "    </form>",
      "    <td><a href=\"JAVASCRIPT:loadRptPage();\">" + HtmlEscape(ClipText(NAVGOPAGE)) +
          "</a></td>",
      "</tr>",
      "</table>",
      "</body>",
      "</html>",
  };
  // In the script, loadOptions puts NAVPAGE0 with an empty value at index 0 and page i at index i,
  // which lets quickNav set selectedIndex to a page number and loadRptPage skip the empty choice.
  lines.insert(lines.end(), rest.begin(), rest.end());
  for (const std::string& line : lines) OUTPUT.WriteLine(line);
  // A failed close reaches EndDocument as false, so none of the document's staged files are kept.
  return OUTPUT.CloseFile();
}

}  // namespace output
