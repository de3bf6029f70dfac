/*
 * Tests the error manager, which looks up a message by number and fills its markers from the
 * field, file, procedure and extra text set on it. It hands the result to a recording presenter
 * and returns the message's severity. The fixture wires the presenter before each test, and the
 * last test checks the fallback names ErrorText gives to engine error numbers.
 */
#include "platform/errors/error_manager.h"

#include <gtest/gtest.h>

#include "platform/errors/error_texts.h"

namespace platform {
namespace {

// The presenter records each shown message so tests can check its title, text, procedure, number
// and severity.
class ErrorManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { errors_.SetPresenter(&shown_); }
  ErrorManager errors_;
  RecordingPresenter shown_;
};

TEST_F(ErrorManagerTest, NoRecordsMessage) {
  errors_.SetProcedureName("Main");
  // The procedure name set beforehand travels with the shown message.
  EXPECT_EQ(errors_.Throw(kMsgNoRecords), Severity::kNotify);
  ASSERT_EQ(shown_.shown.size(), 1u);
  EXPECT_EQ(shown_.shown[0].title, "No Records");
  EXPECT_EQ(shown_.shown[0].text, "There are no records available to process.");
  EXPECT_EQ(shown_.shown[0].procedure, "Main");
}

TEST_F(ErrorManagerTest, RangeErrorNamesFieldAndRange) {
  errors_.SetField("Quantity Ordered");
  // The extra text fills the range into the message, and the field set earlier names the subject.
  EXPECT_EQ(errors_.ThrowMessage(kMsgRangeError, "1 .. 999990"), Severity::kWarning);
  ASSERT_EQ(shown_.shown.size(), 1u);
  EXPECT_EQ(shown_.shown[0].text, "Quantity Ordered must be in the range 1 .. 999990.");
}

TEST_F(ErrorManagerTest, FileErrorSubstitutesOnceOnly) {
  // A file name that itself holds a marker is shown as it is.
  errors_.SetField("QTY");
  // Substitution makes one pass, so the %Field in the file name is not replaced by QTY; the error
  // number appears in parentheses in the text.
  errors_.ThrowFile(kErrRecordNotFound, "/data/%Field.RVK");
  ASSERT_EQ(shown_.shown.size(), 1u);
  EXPECT_EQ(shown_.shown[0].text, "Record Not Found (35) accessing /data/%Field.RVK.");
  EXPECT_EQ(shown_.shown[0].severity, Severity::kError);
}

TEST_F(ErrorManagerTest, OwnMessagesAndUnknownNumbers) {
  // A message added here uses %File in both title and text, and %ErrorText takes the extra
  // argument passed to ThrowMessage.
  errors_.AddMessage(500, "Export %File", "Could not write %File: %ErrorText", Severity::kError);
  errors_.SetFile("page1.htm");
  errors_.ThrowMessage(500, "disk full");
  // An unregistered number is still shown, with the number in its text and record.
  errors_.Throw(4242);
  ASSERT_EQ(shown_.shown.size(), 2u);
  EXPECT_EQ(shown_.shown[0].title, "Export page1.htm");
  EXPECT_EQ(shown_.shown[0].text, "Could not write page1.htm: disk full");
  EXPECT_NE(shown_.shown[1].text.find("4242"), std::string::npos);
  EXPECT_EQ(shown_.shown[1].number, 4242);
}

TEST_F(ErrorManagerTest, WithoutPresenterStillReturnsSeverity) {
  errors_.SetPresenter(nullptr);
  // With no presenter nothing is shown, yet the severity of the message is still returned.
  EXPECT_EQ(errors_.Throw(kMsgFileError), Severity::kError);
}

TEST(ErrorTexts, EngineNumbers) {
  struct Case {
    int number;
    const char* text;
  };
  for (Case c : {Case{2, "File Not Found"}, Case{5, "Access Denied"}, Case{8, "Insufficient Memory"},
                 Case{33, "Record Not Available"}, Case{35, "Record Not Found"}, Case{36, "Invalid Data File"},
                 Case{37, "File Not Open"}, Case{40, "Creates Duplicate Key"}, Case{43, "Record Is Already Held"},
                 Case{45, "Invalid Filename"}, Case{46, "Key File Must Be Rebuilt"},
                 Case{47, "Invalid Record Declaration"}, Case{52, "File Already Open"},
                 Case{54, "No Create Attribute"}, Case{56, "LOGOUT Already Active"},
                 Case{63, "Exclusive Access Required"}, Case{76, "Invalid Index String"},
                 Case{80, "Unsupported File Driver Function"},
                 Case{89, "Record Changed By Another Station"}, Case{90, "File System Error"},
                 Case{92, "BUILD In Progress"}, Case{93, "BUILD Cancelled"}, Case{12345, "Error 12345"}}) {
    // Known engine numbers map to fixed names; any other number falls back to "Error" followed by
    // the number.
    EXPECT_EQ(ErrorText(c.number), c.text);
  }
}

}  // namespace
}  // namespace platform
