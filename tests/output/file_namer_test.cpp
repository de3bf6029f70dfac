/*
 * Tests FileNamer, which splits a chosen file into directory, stem and extension and builds
 * per-page names from them. A page number is zero-padded to the digit count of the total page
 * count. Defaults fill in a blank name or a missing extension. Masks set the page suffix, with
 * tags for the page and the total.
 */
#include "output/file_namer.h"

#include <gtest/gtest.h>

namespace output {
namespace {

TEST(FileNamer, NamesFromTheChosenFile) {
  struct Case {
    const char* file;
    int total;
    int kind;
    int page;
    const char* expected;
  };
  // The padding follows the total: 12 gives "03", 9 gives "7", 100 gives "005". With kNameFull,
  // page 0 keeps the name unsuffixed. The extension starts at the last dot of the file part. A
  // bare name has an empty directory.
  const Case cases[] = {
      {"C:\\out\\rep.htm", 12, kNameDirectory, 0, "C:\\out\\"},
      {"C:\\out\\rep.htm", 12, kNameStem, 0, "rep"},
      {"C:\\out\\rep.htm", 12, kNameFile, 3, "rep_03.htm"},
      {"C:\\out\\rep.htm", 12, kNameFull, 0, "C:\\out\\rep.htm"},
      {"C:\\out\\rep.htm", 12, kNameFull, 12, "C:\\out\\rep_12.htm"},
      {"C:\\out\\rep.htm", 12, kNameExtension, 0, ".htm"},
      {"C:\\out\\rep.htm", 12, kNameNoExtension, 0, "C:\\out\\rep"},
      {"/tmp/x/rep.html", 9, kNameFile, 7, "rep_7.html"},
      {"/tmp/x/rep.html", 9, kNameDirectory, 0, "/tmp/x/"},
      {"/tmp/x.y/rep.v2.html", 100, kNameFile, 5, "rep.v2_005.html"},
      {"/tmp/x.y/rep.v2.html", 100, kNameStem, 0, "rep.v2"},
      {"rep.htm", 2, kNameDirectory, 0, ""},
      {"rep.htm", 2, kNameFull, 1, "rep_1.htm"},
      {"\\\\server\\share\\rep.htm", 1, kNameDirectory, 0, "\\\\server\\share\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " kind " + std::to_string(c.kind));
    FileNamer namer;
    namer.SetDefaults("VoltermReport", "HTM");
    namer.SetFileName(c.file);
    namer.SetTotalPages(c.total);
    EXPECT_EQ(namer.GetName(c.kind, c.page), c.expected);
  }
}

TEST(FileNamer, DefaultsWhenNameOrExtensionIsMissing) {
  FileNamer namer;
  namer.SetDefaults("VoltermReport", "HTM");
  // The only dot is in a directory: the extension comes from the default,
  // which has no dot.
  namer.SetFileName("C:\\my.dir\\rep");
  EXPECT_EQ(namer.Extension(), "HTM");
  // The default extension is appended to the full name without a dot, while kNameFile adds it
  // again after a dot.
  EXPECT_EQ(namer.GetName(kNameFull, 0), "C:\\my.dir\\repHTM");
  EXPECT_EQ(namer.GetName(kNameFile, 0), "repHTM.HTM");
  // A name of only blanks falls back to the default report name.
  namer.SetFileName("   ");
  EXPECT_EQ(namer.ReportName(), "VoltermReport");
  EXPECT_EQ(namer.GetName(kNameFull, 0), "VoltermReportHTM");
}

TEST(FileNamer, Masks) {
  struct Case {
    const char* mask;
    int total;
    int page;
    const char* expected;
  };
  // <%p0> pads the page to the width of the total, <%p> does not, and <%t> gives the total. Text
  // outside the tags is copied, and a mask with no tags is returned unchanged.
  const Case cases[] = {
      {"_<%p0>", 12, 7, "_07"},
      {"_<%p0>", 9, 7, "_7"},
      {"_<%p0>", 100, 5, "_005"},
      {"_<%p0>", 5, 123, "_123"},  // already wider than the padding
      {"_<%p>", 100, 5, "_5"},
      {"<%p>-of-<%t>", 12, 7, "7-of-12"},
      {"p<%t><%p0>x", 12, 3, "p1203x"},
      {"<%t>_<%p0>", 300, 4, "300_004"},
      {"fixed", 3, 1, "fixed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    FileNamer namer;
    namer.SetMask(c.mask);
    namer.SetTotalPages(c.total);
    EXPECT_EQ(namer.MakePageName(c.page), c.expected);
  }
}

}  // namespace
}  // namespace output
