// Driver options: SEND command matching and answers, the open-time scan,
// the table-name commands, FLAGS kept in the file, and the switch parser of
// the driver string builder.
#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/format/bulk_builder.h"
#include "engine/format/collation.h"
#include "engine/read/codes.h"
#include "engine/read/physical_files.h"
#include "engine/read/properties.h"
#include "engine/write/driver_string_parser.h"
#include "engine/write/send.h"
#include "engine/write/transaction.h"
#include "tests/engine/write/fixtures.h"
#include "tests/engine/write/record_fixture.h"

namespace engine::write {
namespace {

using namespace testing;

// Wraps the engine's Send and throws away its error code, so a case can compare only the answer
// text.
std::string SendText(read::TableState& t, const std::string& command) {
  int error = 0;
  return Send(t, command, &error);
}

// ControlFileName is process-wide rather than per table state, so it is reset before and after
// each test to keep a TCF set in one test out of the next.
class SendCommands : public ::testing::Test {
 protected:
  void SetUp() override { ControlFileName().reset(); }
  void TearDown() override { ControlFileName().reset(); }
  read::TableState t_;
};

TEST_F(SendCommands, MatchingAndAnswers) {
  struct Case {
    const char* command;
    const char* answer;
  };
  // One state runs through the table in order: each answer is the value
  // before the command's assignment.
  const Case cases[] = {
      {"fullbuild=on", "OFF"},            // first letter, then the name in any case
      {"FULLBUILD", "ON"},
      {"FULLBUILD = once", "ON"},          // values compare over "ON" only
      {"FullBuild=OFF", "ON"},
      {"DecimalCheck", "ON"},
      {"DecimalCheckX=OFF", "ON"},         // read over the name's length; no assignment follows it
      {"DECIMALCHECK", "ON"},
      {"DecimalCheck=offline", "ON"},      // "OFF" over three characters switches it off
      {"decimalcheck", "OFF"},
      {"DecimalCheck=yes", "OFF"},         // anything else switches it on
      {"DecimalCheck", "ON"},
      {"Dummy", ""},                       // unknown commands answer nothing
      {"TCF=D:\\DATA\\TX.TCF", ""},        // the previous name (none)
      {"tcf", "D:\\DATA\\TX.TCF"},
      {"FLAGS", ""},                       // only while the table is open
      {"PNM", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(SendText(t_, c.command), c.answer) << c.command;
  // The TCF assignment and the later query leave no previous control file name recorded.
  EXPECT_EQ(PreviousControlFileName(), std::nullopt);
}

TEST_F(SendCommands, OpenTimeSwitches) {
  ApplyOpenSwitches(t_, "/FULLBUILD=ON/DecimalCheck=OFF");
  EXPECT_TRUE(t_.op_flags & read::kFlagFullBuild);
  EXPECT_TRUE(t_.decimal_check_off);
  // A second, untouched state keeps the first string's FULLBUILD from masking whether this string
  // sets anything.
  read::TableState other;
  ApplyOpenSwitches(other, "FULLBUILD=ON DecimalCheck=OFF");
  EXPECT_FALSE(other.op_flags & read::kFlagFullBuild) << "text before the first / is ignored";
  // TCF takes everything after its "=", later switches and blanks included.
  ApplyOpenSwitches(other, "/TCF=A.TCF /FULLBUILD=ON /Nonsense");
  // The name is read from the process-wide store, though it was set through `other`.
  EXPECT_EQ(ControlFileName(), "A.TCF /FULLBUILD=ON /Nonsense");
  // FULLBUILD is still applied even though the TCF value swallowed its text, so each switch is
  // scanned on its own.
  EXPECT_TRUE(other.op_flags & read::kFlagFullBuild);
}

TEST_F(SendCommands, RegisterAndImportFile) {
  int error = 0;
  // REGISTER answers the address of the Driver() object as a decimal integer.
  EXPECT_EQ(Send(t_, "REGISTER", &error), std::to_string(reinterpret_cast<std::uintptr_t>(&Driver())));
  EXPECT_EQ(error, 0);
  std::vector<std::string> boxes;
  EngineMessageBox() = [&](const std::string& text, const std::string& caption) { boxes.push_back(caption + ": " + text); };
  EXPECT_EQ(Send(t_, "IMPORTFILE", &error), "");
  // IMPORTFILE on a table that is not open answers nothing, sets kErrNotOpen and shows exactly one
  // box.
  EXPECT_EQ(error, read::kErrNotOpen);
  EngineMessageBox() = nullptr;
  EXPECT_EQ(boxes, std::vector<std::string>{"File Import: File Driver does not support File Import"});
  // Unlike FULLBUILD and the other switches, REGISTER is matched case-sensitively, so the
  // lower-case form answers nothing.
  EXPECT_EQ(Send(t_, "register", &error), "") << "compared exactly";
}

class OpenTableOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    format::BulkBuilder b;
    format::TableDefinition def = BuildTextTableDefinition();
    std::uint32_t n = 0;
    // ORDERS is added first and its number is discarded; only CUSTOMER's number is kept in table_.
    ASSERT_TRUE(format::Ok(b.AddTable("ORDERS", def, false, format::DefaultCollation(), &n)));
    ASSERT_TRUE(format::Ok(b.AddTable("CUSTOMER", def, false, format::DefaultCollation(), &table_)));
    format::Bytes image;
    ASSERT_TRUE(format::Ok(b.Finish(&image)));
    path_ = dir_.File("two.rvk");
    WriteFile(path_, image);
  }
  static format::TableDefinition BuildTextTableDefinition() {
    format::TableDefinition def;
    def.record_length = 10;
    format::FieldDef f;
    f.type = 18;
    f.name = "X:TEXT";
    f.size = 10;
    f.element_size = 10;
    f.picture = "@s10";
    def.fields.push_back(f);
    return def;
  }
  // A table state standing for CUSTOMER opened on `s`.
  void Open(read::TableState& t, Session& s) {
    // Setting kFlagOpen matters because FLAGS and PNM answer nothing on a closed state.
    t.op_flags |= read::kFlagOpen;
    // The state points into the session's context, so the session must outlive `t`.
    t.file = &s.ctx();
    t.table_number = table_;
    t.full_name = path_ + "\\!CUSTOMER";
  }
  TempDir dir_;
  std::string path_;
  std::uint32_t table_ = 0;
};

TEST_F(OpenTableOptions, TableNamesInStoredOrder) {
  Session s(path_);
  read::TableState t;
  Open(t, s);
  // An empty PNM value answers the first name, CUSTOMER, although ORDERS was added first, so names
  // come in the file's stored order.
  EXPECT_EQ(SendText(t, "PNM="), "CUSTOMER");
  EXPECT_EQ(SendText(t, "PNM=CUSTOMER"), "ORDERS");
  // Past the last name the answer is empty.
  EXPECT_EQ(SendText(t, "PNM=ORDERS"), "");
  std::vector<std::string> names;
  // The returned handle stands for the callback; PNMQ calls it once per table name and answers
  // nothing itself.
  const std::uint64_t list = RegisterNameList([&](const std::string& n) { names.push_back(n); });
  EXPECT_EQ(SendText(t, "PNMQ=" + std::to_string(list)), "");
  EXPECT_EQ(names, (std::vector<std::string>{"CUSTOMER", "ORDERS"}));
  // A closed table: the file is opened just for the listing.
  read::TableState closed;
  // This state has only a full name and no open flag, yet the listing still yields both tables.
  closed.full_name = path_ + "\\!CUSTOMER";
  names.clear();
  SendText(closed, "pnmq=" + std::to_string(list));
  EXPECT_EQ(names.size(), 2u);
  // Unregistered here because the callback captures `names`, which is about to go out of scope.
  UnregisterNameList(list);
  s.ctx().EndOperation();
}

TEST_F(OpenTableOptions, FlagsAreKeptInTheFile) {
  {
    Session s(path_);
    read::TableState t;
    Open(t, s);
    // FLAGS answers the stored value, and an assignment answers the value it replaced (0, then
    // 12).
    EXPECT_EQ(SendText(t, "FLAGS"), "0");
    EXPECT_EQ(SendText(t, "FLAGS=12"), "0");
    EXPECT_EQ(SendText(t, "flags"), "12");
    s.ctx().EndOperation();
  }
  Session again(path_);
  read::TableState t;
  Open(t, again);
  // A second session reads back 12, so the value lives in the file; blanks around "=" and a
  // negative number are accepted.
  EXPECT_EQ(SendText(t, "FLAGS = -3"), "12");
  EXPECT_EQ(SendText(t, "FLAGS"), "-3");
  again.ctx().EndOperation();
  // The FLAGS writes must leave the file's tree without problems.
  for (const std::string& p : TreeProblems(path_)) ADD_FAILURE() << p;
}

// Options through the operation entry: FULLBUILD from the driver string
// and as property 29232, PNMQ on a table never opened, CREATE's attribute.
class OptionsAtTheEntry : public ::testing::Test {
 protected:
  std::string Send(ItemsTable& t, const std::string& command) {
    read::OperationArgs args;
    args.text = command;
    // Goes through the operation entry with kOpSend; the answer comes back in args.result, not as
    // a return value.
    entry::Operation(read::kOpSend, t.file, args);
    return args.result;
  }
  std::string GetFullBuild(ItemsTable& t) {
    read::OperationArgs args;
    args.property = read::kPropertyFullBuild;
    entry::Operation(read::kOpGetProperty, t.file, args);
    return args.result;
  }
  int SetFullBuild(ItemsTable& t, const std::string& value) {
    read::OperationArgs args;
    args.property = read::kPropertyFullBuild;
    args.text = value;
    entry::Operation(read::kOpSetProperty, t.file, args);
    // Reports the error left on the file object, since a set has no answer text.
    return t.file.errors.error;
  }
  TempDir dir_;
  std::string name_ = dir_.File("opts.rvk") + "\\!ITEMS";
};

TEST_F(OptionsAtTheEntry, FullBuildFromTheDriverStringLastsUntilABuild) {
  struct Case {
    const char* driver_string;
    const char* send_before;  // SEND before the open, or null
    const char* expected;     // property 29232 after the open
  };
  const Case cases[] = {
      {"/FULLBUILD=ON", nullptr, "1"},
      {"/DecimalCheck=OFF /fullbuild=on", nullptr, "1"},
      {"", "FULLBUILD=ON", "1"},                 // SEND before the open stays
      {"/FULLBUILD=OFF", "FULLBUILD=ON", ""},    // the driver string overrides it
      {"FULLBUILD=ON", nullptr, ""},             // no "/": nothing set
  };
  {
    // Created in its own scope so the creator is gone before the loop opens the file again.
    ItemsTable creator(name_, false);
    ASSERT_EQ(creator.Op(read::kOpCreate), read::kOk);
  }
  for (const Case& c : cases) {
    // Each case gets a fresh table object so no flag carries over from the case before.
    ItemsTable t(name_, false);
    t.file.driver_string = c.driver_string;
    if (c.send_before != nullptr) Send(t, c.send_before);
    ASSERT_EQ(t.Open(), read::kOk) << c.driver_string;
    EXPECT_EQ(GetFullBuild(t), c.expected) << c.driver_string;
    // A non-empty property ("1") must match the SEND answer "ON", and an empty one must match
    // "OFF".
    EXPECT_EQ(Send(t, "FULLBUILD"), *c.expected ? "ON" : "OFF") << c.driver_string;
    // BuildKey with zero arguments must succeed and clear the FULLBUILD flag.
    ASSERT_EQ(t.Op(read::kOpBuildKey, 0, 0), read::kOk);
    EXPECT_EQ(GetFullBuild(t), "") << "BUILDkey clears it";
  }
}

TEST_F(OptionsAtTheEntry, FullBuildAsAProperty) {
  ItemsTable t(name_, false);
  // Any non-empty value sets the flag, an empty one clears it; the flag
  // belongs to the table state, open or not.
  const std::pair<const char*, const char*> cases[] = {{"1", "1"}, {"", ""}, {"0", "1"}, {"", ""}, {"yes", "1"}};
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(SetFullBuild(t, value), read::kOk);
    EXPECT_EQ(GetFullBuild(t), expected) << "set to '" << value << "'";
    EXPECT_EQ(Send(t, "FULLBUILD"), *expected ? "ON" : "OFF");
  }
  // SEND and the property act on the same flag.
  Send(t, "FULLBUILD=ON");
  EXPECT_EQ(GetFullBuild(t), "1");
}

TEST_F(OptionsAtTheEntry, PnmqOnATableNeverOpenedCompletesItsName) {
  const std::string base = dir_.File("names");  // no extension: ".rvk" is completed
  for (const char* table : {"ORDERS", "CUSTOMER"}) {
    ItemsTable t(base + ".rvk\\!" + table, false);
    ASSERT_EQ(t.Op(read::kOpCreate), read::kOk);
  }
  std::vector<std::string> names;
  const std::uint64_t list = RegisterNameList([&](const std::string& n) { names.push_back(n); });
  // A lower-case table name, no table part, and an explicit extension must each list both tables.
  for (const std::string& declared : {base + "\\!customer", base, base + ".rvk"}) {
    ItemsTable closed(declared, false);
    names.clear();
    EXPECT_EQ(Send(closed, "PNMQ=" + std::to_string(list)), "");
    EXPECT_EQ(closed.file.errors.error, read::kOk);
    EXPECT_EQ(names, (std::vector<std::string>{"CUSTOMER", "ORDERS"})) << declared;
  }
  // A file that does not exist yields no names; the test does not check its error.
  ItemsTable missing(dir_.File("none"), false);
  names.clear();
  Send(missing, "PNMQ=" + std::to_string(list));
  EXPECT_TRUE(names.empty());
  UnregisterNameList(list);
  // After the listings no physical file remains open.
  EXPECT_EQ(read::OpenPhysicalFileCount(), 0u) << "the file is released after the listing";
}

TEST_F(OptionsAtTheEntry, CreateNeedsTheCreateAttribute) {
  ItemsTable t(name_, false);
  // With the create attribute off, CREATE fails with kErrNoCreate before anything reaches the
  // disk.
  t.file.create = false;
  EXPECT_EQ(t.Op(read::kOpCreate), read::kErrNoCreate);
  EXPECT_NE(::access(dir_.File("opts.rvk").c_str(), F_OK), 0) << "nothing is created";
  // A freshly made table object allows creation, so CREATE and then Open both succeed.
  ItemsTable with(name_, false);
  EXPECT_EQ(with.Op(read::kOpCreate), read::kOk);
  EXPECT_EQ(with.Open(), read::kOk);
}

// The parser as the driver string builder sets it up.
class BuilderSwitches : public ::testing::Test {
 protected:
  BuilderSwitches() : parser_([this](const std::string& m) { messages_.push_back(m); }) {
    // TCF is stored in tcf_ with a capacity of 256.
    parser_.AddCString("TCF", &tcf_, 256);
    // DecimalCheck maps "ON" to 1 and "OFF" to 0, with 1 as its default.
    parser_.AddByte("DecimalCheck", &cdd_, "ON", "OFF", 1);
  }
  std::vector<std::string> messages_;
  DriverStringParser parser_;
  std::string tcf_;
  std::uint8_t cdd_ = 0;
};

TEST_F(BuilderSwitches, BuildsOnlyWhatDiffersFromTheDefaults) {
  // Parsing an empty string resets cdd_ to its default 1, which is why nothing is built.
  parser_.Parse("");
  EXPECT_EQ(parser_.Build(256), "");
  cdd_ = 0;
  // Each emitted switch is upper-cased and followed by a blank.
  EXPECT_EQ(parser_.Build(256), "/DECIMALCHECK=OFF ");
  tcf_ = "X.TCF";
  // DECIMALCHECK comes before TCF, which is not the order the switches were added.
  EXPECT_EQ(parser_.Build(256), "/DECIMALCHECK=OFF /TCF=X.TCF ");
  cdd_ = 1;
  EXPECT_EQ(parser_.Build(256), "/TCF=X.TCF ");
  // A capacity of 6 keeps exactly "/TCF=X", six characters.
  EXPECT_EQ(parser_.Build(6), "/TCF=X") << "each append is cut at the capacity";
  EXPECT_TRUE(messages_.empty());
}

TEST_F(BuilderSwitches, ParseErrorsAreShownAndParsingGoesOn) {
  // The unknown switch is reported and TCF before it still takes effect.
  parser_.Parse("/TCF=X.TCF /Bogus");
  EXPECT_EQ(tcf_, "X.TCF");
  EXPECT_EQ(messages_, std::vector<std::string>{"Poorly formed driver string.  Bogus is not a valid switch"});
  messages_.clear();
  parser_.Parse("/DecimalCheck=maybe");
  // The bad value is ignored, so cdd_ keeps the default 1 set by the previous parse.
  EXPECT_EQ(cdd_, 1);
  EXPECT_EQ(messages_, std::vector<std::string>{"DECIMALCHECK has an incorrect value of maybe.  Value ignored"});
  messages_.clear();
  parser_.Parse("/decimalcheck = off /TCF=");
  // Blanks around "=" and a lower-case "off" are accepted; the empty TCF value is reported as an
  // error.
  EXPECT_EQ(cdd_, 0);
  EXPECT_EQ(messages_, std::vector<std::string>{"Poorly formed driver string.  TCF has no value"});
}

}  // namespace
}  // namespace engine::write
