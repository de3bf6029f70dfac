// The driver string builder: the incoming string is parsed into the
// window's values (problems reported, values kept), OK writes the switches
// that differ from their defaults sorted by name, Cancel leaves the buffer.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/write/driver_string_builder.h"

namespace engine::write {
namespace {

// One scenario: the incoming driver string, the edit made in the window, how the window closes,
// the buffer capacity, and the expected result, buffer and reported problems.
struct Case {
  const char* what;
  std::string incoming;
  std::function<void(DriverStringBuilder&)> edit;
  BuilderClose close;
  std::size_t capacity;
  int result;
  std::string buffer;
  std::vector<std::string> messages;
};

TEST(DriverStringBuilder, ComposesWhatTheWindowSays) {
  auto untick = [](DriverStringBuilder& b) { b.CDD = 0; };
  auto file = [](DriverStringBuilder& b) { b.TCF = "X.TCF"; };
  auto both = [](DriverStringBuilder& b) {
    b.TCF = "X.TCF";
    b.CDD = 0;
  };
  auto none = [](DriverStringBuilder&) {};
  const Case cases[] = {
      {"defaults untouched", "", none, BuilderClose::kOk, 256, 1, "", {}},
      {"unticked", "", untick, BuilderClose::kOk, 256, 1, "/DECIMALCHECK=OFF ", {}},
      {"a file name", "", file, BuilderClose::kOk, 256, 1, "/TCF=X.TCF ", {}},
      {"both, sorted by name", "", both, BuilderClose::kOk, 256, 1, "/DECIMALCHECK=OFF /TCF=X.TCF ", {}},
      {"cancel keeps the buffer", "/TCF=OLD.TCF", both, BuilderClose::kCancel, 256, 0, "/TCF=OLD.TCF", {}},
      {"incoming values kept", "/decimalcheck=off /TCF=A.TCF", none, BuilderClose::kOk, 256, 1,
       "/DECIMALCHECK=OFF /TCF=A.TCF ", {}},
      {"cut to the buffer", "", both, BuilderClose::kOk, 8, 1, "/DECIMA", {}},
      {"unknown switch", "/TCF=X.TCF /Bogus", none, BuilderClose::kOk, 256, 1, "/TCF=X.TCF ",
       {"Poorly formed driver string.  Bogus is not a valid switch"}},
      {"bad value", "/DecimalCheck=maybe", none, BuilderClose::kOk, 256, 1, "",
       {"DECIMALCHECK has an incorrect value of maybe.  Value ignored"}},
  };
  // In every case a fresh builder is created, run once and released, so no values carry over
  // between cases.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> messages;
    // Parsing problems go to this callback as messages and do not stop the run.
    DriverStringBuilder* b = DriverStringBuilder::Create([&](const std::string& m) { messages.push_back(m); });
    std::string buffer = c.incoming;
    std::string shown_tcf;
    int shown_cdd = -1;
    // The callback stands in for the window. It sees the parsed values before the edit is applied,
    // then chooses how the window closes.
    const int r = b->Run(c.capacity, &buffer, [&](DriverStringBuilder& w) {
      shown_tcf = w.TCF;
      shown_cdd = w.CDD;
      c.edit(w);
      return c.close;
    });
    b->Release();
    // OK gives 1 and Cancel gives 0. With capacity 8 only 7 characters are written, "/DECIMA".
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(buffer, c.buffer);
    EXPECT_EQ(messages, c.messages);
    // Parsing goes on past an unknown switch, so the name given before it still reaches the
    // window.
    if (c.incoming == "/TCF=X.TCF /Bogus") {
      EXPECT_EQ(shown_tcf, "X.TCF") << "the window shows the parsed name";
    }
    // A bad value leaves the default ticked state. Since nothing then differs from the defaults,
    // OK writes an empty string.
    if (c.incoming == "/DecimalCheck=maybe") {
      EXPECT_EQ(shown_cdd, 1) << "the check box stays ticked";
    }
  }
}

TEST(DriverStringBuilder, WrittenStringReadsBackTheSame) {
  // What OK writes is a driver string the builder itself parses to the same
  // values. (A name holding "/" cannot: "/" starts the next switch.)
  DriverStringBuilder* b = DriverStringBuilder::Create(nullptr);
  std::string buffer;
  // A name with backslashes and an unticked box both differ from the defaults, so both are
  // written.
  ASSERT_EQ(b->Run(256, &buffer, [](DriverStringBuilder& w) {
    w.TCF = "D:\\DATA\\TX.TCF";
    w.CDD = 0;
    return BuilderClose::kOk;
  }), 1);
  b->Release();
  DriverStringBuilder* again = DriverStringBuilder::Create(nullptr);
  std::string copy = buffer;
  // Parsing the written string must give back the same values, and OK then writes the same text
  // again into copy.
  again->Run(256, &copy, [](DriverStringBuilder& w) {
    EXPECT_EQ(w.TCF, "D:\\DATA\\TX.TCF");
    EXPECT_EQ(w.CDD, 0);
    return BuilderClose::kOk;
  });
  again->Release();
  EXPECT_EQ(copy, buffer);
}

}  // namespace
}  // namespace engine::write
