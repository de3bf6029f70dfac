/*
 * Tests a chooser that offers Print and the added generators in one choice dialog. It checks when
 * the dialog is skipped, how the chosen number maps to Print or to a generator, how the dialog is
 * laid out for a given number of choices, and how a generator's name is looked up by number.
 * ScriptedDialogs answers each dialog in advance and logs what was shown, so the tests read its
 * log for title, text and preselected entry.
 */
#include "output/output_chooser.h"

#include <gtest/gtest.h>

#include "platform/ui/dialog_scripted.h"
#include "tests/output/recording_generator.h"

namespace output {
namespace {

using platform::ScriptedDialogs;
using testing::RecordingGenerator;

// With no generators and Print offered, or with one generator and Print not offered, only one
// answer is possible. Ask returns it at once and the dialog log stays empty.
TEST(OutputChooser, NoWindowWhenThereIsNothingToChoose) {
  ScriptedDialogs dialogs;
  RecordingGenerator html;
  OutputChooser none(&dialogs);
  EXPECT_TRUE(none.Ask(true));
  EXPECT_TRUE(none.GetPrintSelected());
  EXPECT_EQ(none.GetSelected(), nullptr);

  OutputChooser one(&dialogs);
  one.AddItem(&html, true);
  EXPECT_TRUE(one.Ask(false));
  EXPECT_FALSE(one.GetPrintSelected());
  EXPECT_EQ(one.GetSelected(), &html);
  EXPECT_TRUE(dialogs.log().empty());
}

TEST(OutputChooser, PrintOrGeneratorFromTheWindow) {
  ScriptedDialogs dialogs;
  RecordingGenerator html;
  html.display_name = "HTML";
  OutputChooser chooser(&dialogs);
  chooser.AddItem(&html, true);
  EXPECT_EQ(chooser.Items(), 1);

  // When Print is offered it is entry 1 and the generators follow from 2, as the joined text
  // "Print|HTML" shows.
  dialogs.AnswerChoice(1);
  ASSERT_TRUE(chooser.Ask(true));
  EXPECT_TRUE(chooser.GetPrintSelected());
  EXPECT_EQ(chooser.GetSelected(), nullptr);
  ASSERT_EQ(dialogs.log().size(), 1u);
  EXPECT_EQ(dialogs.log()[0].title, "Select an Output");
  EXPECT_EQ(dialogs.log()[0].text, "Print|HTML");
  EXPECT_EQ(dialogs.log()[0].selected, 1);

  dialogs.AnswerChoice(2);
  ASSERT_TRUE(chooser.Ask(true));
  EXPECT_FALSE(chooser.GetPrintSelected());
  EXPECT_EQ(chooser.GetSelected(), &html);

  // A cancelled choice makes Ask return false.
  dialogs.CancelNextChoice();
  EXPECT_FALSE(chooser.Ask(true));
}

// Ask(false) leaves Print out, so numbering starts at the first generator and answer 2 picks the
// second one added.
TEST(OutputChooser, WithoutPrinterTheEntriesCountFromOne) {
  ScriptedDialogs dialogs;
  RecordingGenerator a, b;
  OutputChooser chooser(&dialogs);
  chooser.AddItem(&a, true);
  chooser.AddItem(&b, false);
  dialogs.AnswerChoice(2);
  ASSERT_TRUE(chooser.Ask(false));
  EXPECT_EQ(chooser.GetSelected(), &b);
}

// Items start at x 2 and are 34 apart, so the width is 2 + places × 34: six places give 206, seven
// give 240, and two are widened to three places, giving 104. Rows sit at y 2 and 40, 38 apart, so
// each extra row moves the buttons down 38: 42, then 80, then 118.
TEST(OutputChooser, Layout) {
  struct Case {
    int choices;
    int row;        // choices per row
    int width;
    int button_top;
  };
  const Case cases[] = {
      {2, 3, 104, 42},   // at least three wide
      {6, 6, 206, 42},
      {7, 7, 240, 42},   // one more than a row: the row widens
      {8, 6, 206, 80},   // six and two
      {13, 6, 206, 118},
  };
  // Layout shows no dialog, so this chooser needs no dialogs object.
  OutputChooser chooser(nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choices);
    platform::ChoiceLayout l = chooser.Layout(c.choices);
    ASSERT_EQ(l.items.size(), static_cast<size_t>(c.choices));
    EXPECT_EQ(l.items[0], (platform::DialogBox{2, 2, 32, 36}));
    if (c.choices > 1) {
      EXPECT_EQ(l.items[1].x, 36);
    }
    // The last item of the first row is row - 1, or choices - 1 when there are fewer choices than
    // a row holds; either way it must still be on the top row.
    const platform::DialogBox& last_of_row = l.items[static_cast<size_t>(std::min(c.row, c.choices) - 1)];
    EXPECT_EQ(last_of_row.y, 2);
    if (c.choices > c.row) {
      EXPECT_EQ(l.items[static_cast<size_t>(c.row)].x, 2);
      EXPECT_EQ(l.items[static_cast<size_t>(c.row)].y, 40);
    }
    EXPECT_EQ(l.width, c.width);
    EXPECT_EQ(l.ok.y, c.button_top);
    EXPECT_EQ(l.cancel.y, c.button_top);
    // Cancel is 49 wide and ends 2 short of the right edge; OK starts 51 to its left.
    EXPECT_EQ(l.cancel.width, 49);
    EXPECT_EQ(l.cancel.x, c.width - 49 - 2);
    EXPECT_EQ(l.ok.x, l.cancel.x - 51);
    EXPECT_EQ(l.height, c.button_top + OutputChooser::kButtonHeight + 2);
  }
  OutputChooser fixed(nullptr);
  // With STRETCH at 0, rows are not narrowed, so two choices still take six places: 2 + 6 × 34 =
  // 206 rather than 104.
  fixed.STRETCH = 0;
  EXPECT_EQ(fixed.Layout(2).width, 206);  // without stretching the row keeps six places
}

// Generators are numbered from 1. An out-of-range number returns an empty string and shows one
// message naming the number and the method.
TEST(OutputChooser, GeneratorNames) {
  ScriptedDialogs dialogs;
  RecordingGenerator html;
  html.display_name = "HTML";
  OutputChooser chooser(&dialogs);
  chooser.AddItem(&html, true);
  EXPECT_EQ(chooser.GetReportGeneratorName(1), "HTML");
  EXPECT_EQ(chooser.GetReportGeneratorName(3), "");
  ASSERT_EQ(dialogs.log().size(), 1u);
  EXPECT_EQ(dialogs.log()[0].text,
            "The number \"3\" is not a valid Generator: GetReportGeneratorName");
}

}  // namespace
}  // namespace output
