/*
 * Tests two dialog implementations against the same requests. ScriptedDialogs answers from a queue
 * of answers set up in advance and logs every dialog it is shown. TerminalDialogs prints prompts
 * to one stream and reads answers from another. When it is not interactive, it reads nothing and
 * writes messages to its error stream.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "platform/ui/dialog_scripted.h"
#include "platform/ui/dialog_terminal.h"

namespace platform {
namespace {

ChoiceRequest PrintOrHtml() {
  ChoiceRequest r;
  r.title = "Select an Output";
  r.items = {{"~EXP_PRI.ICO", "Print"}, {"~EXP_HTM.ICO", "HTML"}};
  return r;
}

// Scripted answers are used in order, one per dialog of the matching kind. A dialog with nothing
// scripted is cancelled.
TEST(ScriptedDialogs, AnswersInOrderAndCancelsWhenUnscripted) {
  ScriptedDialogs d;
  d.AnswerChoice(2);
  d.AnswerSaveFile("/tmp/rep.htm");
  d.CancelNextSaveFile();
  int chosen = 0;
  EXPECT_TRUE(d.Choose(PrintOrHtml(), &chosen));
  EXPECT_EQ(chosen, 2);
  EXPECT_FALSE(d.Choose(PrintOrHtml(), &chosen));  // nothing scripted
  std::string name;
  EXPECT_TRUE(d.SaveFile({"Save as HTML File", "HTM|*.HTM", "", kFileSave}, &name));
  EXPECT_EQ(name, "/tmp/rep.htm");
  // The CancelNextSaveFile entry is what makes this second save fail.
  EXPECT_FALSE(d.SaveFile({"Save as HTML File", "HTM|*.HTM", "", kFileSave}, &name));
  d.AnswerChoice(7);  // not in the list: cancelled
  EXPECT_FALSE(d.Choose(PrintOrHtml(), &chosen));
  // With nothing scripted, Message returns the default button given last.
  EXPECT_EQ(d.Message({"T", "a|b", "", kButtonYes | kButtonNo, kButtonNo}), kButtonNo);
  // The six calls, cancelled ones included, each add one log entry.
  ASSERT_EQ(d.log().size(), 6u);
  EXPECT_EQ(d.log()[0].text, "Print|HTML");
  // The log stores 1 for the choice that Choose reported as 2.
  EXPECT_EQ(d.log()[0].selected, 1);
  EXPECT_EQ(d.log()[2].title, "Save as HTML File");
}

// in, out and err are declared before dialogs, so they exist before dialogs is given references to
// them.
struct Terminal {
  explicit Terminal(std::string input, bool interactive = true)
      : in(std::move(input)), dialogs(in, out, err, interactive) {}
  std::istringstream in;
  std::ostringstream out, err;
  TerminalDialogs dialogs;
};

TEST(TerminalDialogs, ChoiceByNumberNameDefaultOrCancel) {
  struct Case {
    const char* input;
    bool ok;
    int chosen;
  };
  // Cases: a number, an empty line (first item), a name matched regardless of case, invalid lines
  // re-asked until "1", "c" to cancel, and end of input, which also cancels.
  const Case cases[] = {
      {"2\n", true, 2}, {"\n", true, 1},   {"html\n", true, 2}, {"9\nx\n1\n", true, 1},
      {"c\n", false, 0}, {"", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Terminal t(c.input);
    int chosen = 0;
    EXPECT_EQ(t.dialogs.Choose(PrintOrHtml(), &chosen), c.ok);
    if (c.ok) {
      EXPECT_EQ(chosen, c.chosen);
    }
    EXPECT_NE(t.out.str().find("Select an Output"), std::string::npos);
    EXPECT_NE(t.out.str().find("2. HTML"), std::string::npos);
  }
}

TEST(TerminalDialogs, FilesAndMessages) {
  // Blanks around the typed name are trimmed, the empty second line cancels the next save, and
  // "yes" answers Yes.
  Terminal t("  /tmp/r.htm \n\nyes\n");
  std::string name;
  EXPECT_TRUE(t.dialogs.SaveFile({"Save as HTML File", "", "", kFileSave}, &name));
  EXPECT_EQ(name, "/tmp/r.htm");
  EXPECT_FALSE(t.dialogs.SaveFile({"Save as HTML File", "", "", kFileSave}, &name));
  EXPECT_EQ(t.dialogs.Message({"Question", "one|two", "", kButtonYes | kButtonNo, kButtonNo}),
            kButtonYes);
  // The '|' in the message text is printed as a line break.
  EXPECT_NE(t.out.str().find("Question: one\ntwo"), std::string::npos);
}

TEST(TerminalDialogs, WithoutAPersonNothingIsAsked) {
  Terminal t("2\n/tmp/x\n", /*interactive=*/false);
  int chosen = 0;
  std::string name;
  EXPECT_FALSE(t.dialogs.Choose(PrintOrHtml(), &chosen));
  EXPECT_FALSE(t.dialogs.SaveFile({"Save", "", "", kFileSave}, &name));
  EXPECT_EQ(t.dialogs.Message({"Target OpenFile", "ERROR:(2) x|Can't create", "", kButtonOk,
                               kButtonOk}),
            kButtonOk);
  // Title and text go to the error stream, with '|' turned into a newline, and the default button
  // is returned.
  EXPECT_EQ(t.err.str(), "Target OpenFile: ERROR:(2) x\nCan't create\n");
  EXPECT_EQ(t.out.str(), "");
}

}  // namespace
}  // namespace platform
