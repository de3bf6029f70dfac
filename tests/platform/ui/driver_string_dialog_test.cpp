// The builder's window on this platform: scripted and terminal forms, the
// file dialog behind "...", parse problems as message boxes.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/ui/dialog_scripted.h"
#include "platform/ui/driver_string_dialog.h"

namespace platform {
namespace {

// The scripted form applies its actions in order and records each state it shows. The unknown
// switch in the starting string raises a message box first, while the known switch fills the
// entry. Lookup puts the file dialog's answer into the entry, unticking the check gives
// DECIMALCHECK=OFF, and OK writes the switches with a trailing space and returns 1.
TEST(DriverStringDialog, LookupFillsTheEntryAndOkWritesTheString) {
  ScriptedDialogs dialogs;
  dialogs.AnswerOpenFile("D:\\DATA\\TX.TCF");
  ScriptedBuilderForm form;
  form.Add({BuilderAction::kLookup});
  form.Add({BuilderAction::kSetCheck, "", false});
  form.Add({BuilderAction::kOk});
  std::string buffer = "/TCF=OLD.TCF /Bogus";
  EXPECT_EQ(RunDriverStringBuilder(dialogs, form, 256, &buffer), 1);
  EXPECT_EQ(buffer, "/DECIMALCHECK=OFF /TCF=D:\\DATA\\TX.TCF ");
  // Three states are shown: at the start, after the lookup, and after the check change.
  ASSERT_EQ(form.shown().size(), 3u);
  EXPECT_EQ(form.shown()[0].tcf, "OLD.TCF");
  EXPECT_TRUE(form.shown()[0].check);
  EXPECT_EQ(form.shown()[1].tcf, "D:\\DATA\\TX.TCF");
  ASSERT_EQ(dialogs.log().size(), 2u);
  EXPECT_EQ(dialogs.log()[0].kind, ScriptedDialogs::Kind::kMessage);
  EXPECT_EQ(dialogs.log()[0].text, "Poorly formed driver string.  Bogus is not a valid switch");
  EXPECT_EQ(dialogs.log()[1].kind, ScriptedDialogs::Kind::kOpenFile);
  EXPECT_EQ(dialogs.log()[1].title, "Select Transaction Control File");
  EXPECT_EQ(dialogs.log()[1].text, "Transaction Control File (*.tcf)|*.tcf|All Files|*.*");
}

// When the scripted actions run out, the window counts as closed, the call returns 0 and the
// buffer is left as it was.
TEST(DriverStringDialog, CancelCloseAndCancelledLookupKeepTheBuffer) {
  ScriptedDialogs dialogs;  // the lookup gets no answer: cancelled
  ScriptedBuilderForm closed;
  closed.Add({BuilderAction::kSetTcf, "NEW.TCF", false});
  closed.Add({BuilderAction::kLookup});
  std::string buffer = "/DECIMALCHECK=OFF";
  EXPECT_EQ(RunDriverStringBuilder(dialogs, closed, 256, &buffer), 0) << "the window was closed";
  EXPECT_EQ(buffer, "/DECIMALCHECK=OFF");
  EXPECT_EQ(closed.shown().back().tcf, "NEW.TCF") << "a cancelled lookup leaves the entry";
  ScriptedBuilderForm cancel;
  cancel.Add({BuilderAction::kSetTcf, "NEW.TCF", false});
  cancel.Add({BuilderAction::kCancel});
  // The same dialogs object is reused and still has no answers.
  EXPECT_EQ(RunDriverStringBuilder(dialogs, cancel, 256, &buffer), 0);
  EXPECT_EQ(buffer, "/DECIMALCHECK=OFF");
}

TEST(DriverStringDialog, TerminalFormTakesCommandLines) {
  struct Case {
    const char* input;
    int result;
    const char* buffer;
  };
  // Commands: c turns the check off here, "t NAME" sets the file, and t alone clears it. o accepts
  // and x cancels. With the file cleared and the check on, the string written is empty.
  const Case cases[] = {
      {"c\nt X.TCF\no\n", 1, "/DECIMALCHECK=OFF /TCF=X.TCF "},
      {"?\nbogus\nt\no\n", 1, ""},  // tips, an unknown command, the entry cleared
      {"t X.TCF\nx\n", 0, "/TCF=A.TCF"},
      {"t X.TCF\n", 0, "/TCF=A.TCF"},  // end of input closes the window
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    std::istringstream in(c.input);
    std::ostringstream out;
    TerminalBuilderForm form(in, out);
    ScriptedDialogs dialogs;
    std::string buffer = "/TCF=A.TCF";
    EXPECT_EQ(RunDriverStringBuilder(dialogs, form, 256, &buffer), c.result);
    EXPECT_EQ(buffer, c.buffer);
    // The banner is printed every time the terminal form opens.
    EXPECT_NE(out.str().find("Ravelock Driver String Builder"), std::string::npos);
  }
  std::istringstream in("?\nx\n");
  std::ostringstream out;
  TerminalBuilderForm form(in, out);
  ScriptedDialogs dialogs;
  std::string buffer;
  RunDriverStringBuilder(dialogs, form, 256, &buffer);
  EXPECT_NE(out.str().find("accessible from any machine."), std::string::npos) << "? shows the tips";
}

}  // namespace
}  // namespace platform
