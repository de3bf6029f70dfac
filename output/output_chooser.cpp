/*
 * Keeps the registered generators in order and runs the choice window. Ask skips the window when
 * only one outcome is possible. Otherwise it builds a request with an optional "Print" item first,
 * arranges it with Layout and hands it to the dialogs. It then maps the 1-based answer back to
 * printing or to a generator. The outcome stays in the object for GetPrintSelected and
 * GetSelected, and GetReportGeneratorName uses the same 1-based numbering of generators.
 */
#include "output/output_chooser.h"

#include <algorithm>

namespace output {

void OutputChooser::AddItem(IREPORTGENERATOR* generator, bool enable_on_preview) {
  QPLUGIN.push_back({generator, enable_on_preview});
}

platform::ChoiceLayout OutputChooser::Layout(int choices) const {
  int row = HORIZONTAL;
  if (STRETCH != 0) {
    // With STRETCH set, a row shrinks to the number of choices. For example, with HORIZONTAL 6,
    // two choices make a row of 2 and seven choices make a row of 7.
    if (choices < row) {
      row = choices;
    } else if (choices == row + 1) {
      row = row + 1;  // no single choice alone on a second row
    }
  }
  // A row never holds fewer than three slots, so the window stays wide enough for both buttons.
  row = std::max(row, 3);
  platform::ChoiceLayout layout;
  // Starting at kGap keeps the buttons below an empty first row when there are no choices.
  int last_row_top = kGap;
  for (int k = 0; k < choices; ++k) {
    int x = kGap + (k % row) * (kChoiceWidth + kGap);
    int y = kGap + (k / row) * (kChoiceHeight + kGap);
    layout.items.push_back({x, y, kChoiceWidth, kChoiceHeight});
    last_row_top = y;
  }
  const int button_width = kChoiceWidth + kChoiceWidth / 2 + kGap / 2;  // 49
  // For example a row of 3 gives a width of 34*3 + 2 = 104.
  layout.width = (kChoiceWidth + kGap) * row + kGap;
  int button_top = last_row_top + kChoiceHeight + kGap * 2;
  // Cancel is right-aligned, and OK sits one gap to its left.
  layout.cancel = {layout.width - button_width - kGap, button_top, button_width, kButtonHeight};
  layout.ok = {layout.cancel.x - (kGap + button_width), button_top, button_width, kButtonHeight};
  layout.height = button_top + kButtonHeight + kGap;
  return layout;
}

bool OutputChooser::Ask(bool with_printer) {
  WITHPRINTER = with_printer;
  // With a printer and no generators, printing is the only outcome, so no window is shown.
  if (with_printer && QPLUGIN.empty()) {
    PRINTSELECTED = true;
    return true;
  }
  // Without a printer, a single generator is chosen directly. With none registered, the empty
  // request below returns false.
  if (!with_printer && QPLUGIN.size() == 1) {
    PLUGINSELECTED = QPLUGIN[0].REPORTGENERATOR;
    PRINTSELECTED = false;
    return true;
  }
  platform::ChoiceRequest request;
  request.title = "Select an Output";
  if (with_printer) request.items.push_back({"~EXP_PRI.ICO", "Print"});
  for (const PluginEntry& e : QPLUGIN) {
    request.items.push_back({e.REPORTGENERATOR->GetIconName(), e.REPORTGENERATOR->GetDisplayName()});
  }
  // Without "Print" and without any generator there is nothing to offer.
  if (request.items.empty()) return false;
  // The first item starts out selected.
  request.selected = 1;
  request.layout = Layout(static_cast<int>(request.items.size()));
  request.ok_icon = "WAOk.ico";
  request.cancel_icon = "WACancel.ico";
  int chosen = 0;
  if (dialogs_ == nullptr || !dialogs_->Choose(request, &chosen)) return false;
  // An answer outside 1..items counts as a cancel.
  if (chosen < 1 || chosen > static_cast<int>(request.items.size())) return false;
  if (with_printer && chosen == 1) {
    PRINTSELECTED = true;
    return true;
  }
  // When "Print" is item 1, generators start at item 2. Either way, entry becomes the 1-based
  // generator number.
  int entry = with_printer ? chosen - 1 : chosen;
  PLUGINSELECTED = QPLUGIN[static_cast<size_t>(entry - 1)].REPORTGENERATOR;
  PRINTSELECTED = false;
  return true;
}

std::string OutputChooser::GetReportGeneratorName(int n) {
  // Valid numbers are 1..Items().
  if (n < 1 || n > Items()) {
    if (dialogs_ != nullptr) {
      platform::MessageRequest m;
      m.title = "Output Chooser";  // the message has no title of its own; name the sender
      m.text = "The number \"" + std::to_string(n) +
               "\" is not a valid Generator: GetReportGeneratorName";
      dialogs_->Message(m);
    }
    return {};
  }
  return QPLUGIN[static_cast<size_t>(n - 1)].REPORTGENERATOR->GetDisplayName();
}

}  // namespace output
