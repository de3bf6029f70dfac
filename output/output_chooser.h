// OutputChooser: the "Select an Output" window in which the user picks
// "Print" or one of the registered generators.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "output/report_generator.h"
#include "platform/ui/dialog.h"

namespace output {

class OutputChooser {
 public:
  static constexpr int kChoiceWidth = 32;
  static constexpr int kChoiceHeight = 36;
  static constexpr int kGap = 2;
  // The buttons' own height comes from the window resource; this is it.
  static constexpr int kButtonHeight = 14;

  explicit OutputChooser(platform::Dialogs* dialogs) : dialogs_(dialogs) {}

  void AddItem(IREPORTGENERATOR* generator, bool enable_on_preview);
  int Items() const { return static_cast<int>(QPLUGIN.size()); }
  // true when a choice was made, false when the user cancelled.
  bool Ask(bool with_printer);
  bool GetPrintSelected() const { return WITHPRINTER && PRINTSELECTED; }
  IREPORTGENERATOR* GetSelected() const { return GetPrintSelected() ? nullptr : PLUGINSELECTED; }
  // Display name of the n-th generator (1-based); an invalid number is
  // reported and gives "".
  std::string GetReportGeneratorName(int n);

  // The window's arrangement for a number of choices (entries plus "Print").
  platform::ChoiceLayout Layout(int choices) const;

  uint8_t HORIZONTAL = 6;  // choices per row
  uint8_t STRETCH = 1;     // fit the row to the number of choices

 private:
  struct PluginEntry {
    IREPORTGENERATOR* REPORTGENERATOR;
    bool ENABLEONPREVIEW;
  };

  platform::Dialogs* dialogs_;
  bool WITHPRINTER = false;
  bool PRINTSELECTED = false;
  IREPORTGENERATOR* PLUGINSELECTED = nullptr;
  std::vector<PluginEntry> QPLUGIN;
};

}  // namespace output
