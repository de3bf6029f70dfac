// Driver options: SEND command matching and answers, the open-time scan,
// the table-name commands, FLAGS kept in the file, and the switch parser of
// the driver string builder.
#include <gtest/gtest.h>

#include "engine/format/bulk_builder.h"
#include "engine/format/collation.h"
#include "engine/read/codes.h"
#include "engine/write/driver_string_parser.h"
#include "engine/write/send.h"
#include "engine/write/transaction.h"
#include "tests/engine/write/fixtures.h"

namespace engine::write {
namespace {

using namespace testing;

std::string SendText(read::TableState& t, const std::string& command) {
  int error = 0;
  return Send(t, command, &error);
}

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
  EXPECT_EQ(PreviousControlFileName(), std::nullopt);
}

TEST_F(SendCommands, OpenTimeSwitches) {
  ApplyOpenSwitches(t_, "/FULLBUILD=ON/DecimalCheck=OFF");
  EXPECT_TRUE(t_.op_flags & read::kFlagFullBuild);
  EXPECT_TRUE(t_.decimal_check_off);
  read::TableState other;
  ApplyOpenSwitches(other, "FULLBUILD=ON DecimalCheck=OFF");
  EXPECT_FALSE(other.op_flags & read::kFlagFullBuild) << "text before the first / is ignored";
  // TCF takes everything after its "=", later switches and blanks included.
  ApplyOpenSwitches(other, "/TCF=A.TCF /FULLBUILD=ON /Nonsense");
  EXPECT_EQ(ControlFileName(), "A.TCF /FULLBUILD=ON /Nonsense");
  EXPECT_TRUE(other.op_flags & read::kFlagFullBuild);
}

TEST_F(SendCommands, RegisterAndImportFile) {
  int error = 0;
  EXPECT_EQ(Send(t_, "REGISTER", &error), std::to_string(reinterpret_cast<std::uintptr_t>(&Driver())));
  EXPECT_EQ(error, 0);
  std::vector<std::string> boxes;
  EngineMessageBox() = [&](const std::string& text, const std::string& caption) { boxes.push_back(caption + ": " + text); };
  EXPECT_EQ(Send(t_, "IMPORTFILE", &error), "");
  EXPECT_EQ(error, read::kErrNotOpen);
  EngineMessageBox() = nullptr;
  EXPECT_EQ(boxes, std::vector<std::string>{"File Import: File Driver does not support File Import"});
  EXPECT_EQ(Send(t_, "register", &error), "") << "compared exactly";
}

class OpenTableOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    format::BulkBuilder b;
    format::TableDefinition def = BuildTextTableDefinition();
    std::uint32_t n = 0;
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
    t.op_flags |= read::kFlagOpen;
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
  EXPECT_EQ(SendText(t, "PNM="), "CUSTOMER");
  EXPECT_EQ(SendText(t, "PNM=CUSTOMER"), "ORDERS");
  EXPECT_EQ(SendText(t, "PNM=ORDERS"), "");
  std::vector<std::string> names;
  const std::uint64_t list = RegisterNameList([&](const std::string& n) { names.push_back(n); });
  EXPECT_EQ(SendText(t, "PNMQ=" + std::to_string(list)), "");
  EXPECT_EQ(names, (std::vector<std::string>{"CUSTOMER", "ORDERS"}));
  // A closed table: the file is opened just for the listing.
  read::TableState closed;
  closed.full_name = path_ + "\\!CUSTOMER";
  names.clear();
  SendText(closed, "pnmq=" + std::to_string(list));
  EXPECT_EQ(names.size(), 2u);
  UnregisterNameList(list);
  s.ctx().EndOperation();
}

TEST_F(OpenTableOptions, FlagsAreKeptInTheFile) {
  {
    Session s(path_);
    read::TableState t;
    Open(t, s);
    EXPECT_EQ(SendText(t, "FLAGS"), "0");
    EXPECT_EQ(SendText(t, "FLAGS=12"), "0");
    EXPECT_EQ(SendText(t, "flags"), "12");
    s.ctx().EndOperation();
  }
  Session again(path_);
  read::TableState t;
  Open(t, again);
  EXPECT_EQ(SendText(t, "FLAGS = -3"), "12");
  EXPECT_EQ(SendText(t, "FLAGS"), "-3");
  again.ctx().EndOperation();
  for (const std::string& p : TreeProblems(path_)) ADD_FAILURE() << p;
}

// The parser as the driver string builder sets it up.
class BuilderSwitches : public ::testing::Test {
 protected:
  BuilderSwitches() : parser_([this](const std::string& m) { messages_.push_back(m); }) {
    parser_.AddCString("TCF", &tcf_, 256);
    parser_.AddByte("DecimalCheck", &cdd_, "ON", "OFF", 1);
  }
  std::vector<std::string> messages_;
  DriverStringParser parser_;
  std::string tcf_;
  std::uint8_t cdd_ = 0;
};

TEST_F(BuilderSwitches, BuildsOnlyWhatDiffersFromTheDefaults) {
  parser_.Parse("");
  EXPECT_EQ(parser_.Build(256), "");
  cdd_ = 0;
  EXPECT_EQ(parser_.Build(256), "/DECIMALCHECK=OFF ");
  tcf_ = "X.TCF";
  EXPECT_EQ(parser_.Build(256), "/DECIMALCHECK=OFF /TCF=X.TCF ");
  cdd_ = 1;
  EXPECT_EQ(parser_.Build(256), "/TCF=X.TCF ");
  EXPECT_EQ(parser_.Build(6), "/TCF=X") << "each append is cut at the capacity";
  EXPECT_TRUE(messages_.empty());
}

TEST_F(BuilderSwitches, ParseErrorsAreShownAndParsingGoesOn) {
  parser_.Parse("/TCF=X.TCF /Bogus");
  EXPECT_EQ(tcf_, "X.TCF");
  EXPECT_EQ(messages_, std::vector<std::string>{"Poorly formed driver string.  Bogus is not a valid switch"});
  messages_.clear();
  parser_.Parse("/DecimalCheck=maybe");
  EXPECT_EQ(cdd_, 1);
  EXPECT_EQ(messages_, std::vector<std::string>{"DECIMALCHECK has an incorrect value of maybe.  Value ignored"});
  messages_.clear();
  parser_.Parse("/decimalcheck = off /TCF=");
  EXPECT_EQ(cdd_, 0);
  EXPECT_EQ(messages_, std::vector<std::string>{"Poorly formed driver string.  TCF has no value"});
}

}  // namespace
}  // namespace engine::write
