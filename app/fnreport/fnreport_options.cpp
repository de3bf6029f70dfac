/*
 * Turns the fnreport command line into FnReportOptions and supplies its usage text. Each argument
 * is a flag or a "--name value" / "--name=value" pair, and one shared lambda fetches and checks
 * the value for every pair. Parsing stops at the first bad argument with 1 and a message in
 * `error`. After the loop, --target together with an explicit --output print is refused. Options
 * not given keep the defaults the struct declares.
 */
#include "app/fnreport/fnreport_options.h"

namespace app {

const char* FnReportUsage() {
  return "Usage: fnreport [options]\n"
         "  --data DIR          the order database (default ./data), or a PostgreSQL\n"
         "                      server it was copied to with rvk copy: postgresql://...\n"
         "                      or \"host=... dbname=...\" (password: PGPASSWORD, ~/.pgpass)\n"
         "  --output print|html where the report goes (asked at a terminal; default print)\n"
         "  --target FILE       the HTML frameset file of an HTML export\n"
         "  --pdf FILE          write the printed report to this PDF (default report.pdf,\n"
         "                      used when no printer is configured)\n"
         "  --preview DIR       write the preview pages as PNG files to DIR\n"
         "  --pages DIR         keep the page metafiles in DIR\n"
         "  --yes               confirm the preview without asking\n"
         "  --quiet             no progress display and no result lines\n"
         "  --help              this text\n"
         "Exit codes: 0 the output was made; 1 an error (shown on stderr, --quiet or not);\n"
         "  2 a command line not understood; 3 cancelled by the user; 4 no records.\n";
}

int ParseFnReportArguments(const std::vector<std::string>& args, FnReportOptions* options, std::string* error) {
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::string value;
    bool has_value = false;
    // Only arguments starting with "--" are split, at the first "=": "--pdf=out/r.pdf" gives name
    // "--pdf" and value "out/r.pdf", while "-h=x" stays whole and ends as an unknown argument.
    if (const size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      has_value = true;
    }
    // Uses the "=" part when there was one, else the next argument, and advances i past it so the
    // loop does not read it as an option. "--pdf" as the last argument and "--pdf=" both fail with
    // "needs a value".
    auto take = [&](std::string* into) {
      if (!has_value) {
        if (i + 1 >= args.size()) {
          *error = name + " needs a value";
          return false;
        }
        value = args[++i];
      }
      if (value.empty()) {
        *error = name + " needs a value";
        return false;
      }
      *into = value;
      return true;
    };
    if (name == "--data") {
      if (!take(&options->data_dir)) return 1;
    } else if (name == "--output") {
      if (!take(&options->output)) return 1;
      if (options->output != "print" && options->output != "html") {
        *error = "--output must be print or html, not \"" + options->output + "\"";
        return 1;
      }
    } else if (name == "--target") {
      if (!take(&options->target)) return 1;
    } else if (name == "--pdf") {
      if (!take(&options->pdf)) return 1;
      // Records that the name came from the command line, which the default "report.pdf" alone
      // cannot show.
      options->pdf_given = true;
    } else if (name == "--preview") {
      if (!take(&options->preview_dir)) return 1;
    } else if (name == "--pages") {
      if (!take(&options->pages_dir)) return 1;
    } else if (name == "--yes" && !has_value) {
      options->yes = true;
    } else if (name == "--quiet" && !has_value) {
      options->quiet = true;
    } else if ((name == "--help" || name == "-h") && !has_value) {
      options->help = true;
    } else {
      *error = "unknown argument \"" + args[i] + "\"";
      return 1;
    }
  }
  // Checked after the loop so argument order does not matter. An empty output, which is asked for
  // later, is allowed together with a target.
  if (!options->target.empty() && options->output == "print") {
    *error = "--target names an HTML export; it does not go with --output print";
    return 1;
  }
  return 0;
}

}  // namespace app
