// DriverStringBuilder: composes a driver string for this engine from the
// two settings a designer may change (the transaction control file and the
// decimal check), behind the reference-counted IDRVMETAWINDOW interface.
// The window itself belongs to the platform: Run hands the builder to a
// form callback, which edits TCF and CDD and answers how the window closed.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/write/driver_string_parser.h"

namespace engine::write {

// The window's texts and layout (dialog units).
struct BuilderControl {
  int number;  // 0 for the prompt
  const char* kind;
  const char* text;
  const char* use;
  int x, y, width, height;  // -1: the platform sizes it
};
inline constexpr const char* kBuilderTitle = "Ravelock Driver String Builder";
inline constexpr const char* kBuilderHelpTopic = "~DrvStrRvk";
inline constexpr const char* kBuilderResource = "rvkmeta$rvkmeon";
inline constexpr int kBuilderWidth = 230, kBuilderHeight = 51;
inline constexpr const char* kLookupTitle = "Select Transaction Control File";
inline constexpr const char* kLookupFilter = "Transaction Control File (*.tcf)|*.tcf|All Files|*.*";
extern const BuilderControl kBuilderControls[7];
// The tips of the TCF entry (1) and the check box (2), lines joined by CR LF.
const std::string& BuilderTip(int which);

enum class BuilderClose { kOk, kCancel };

class DriverStringBuilder {
 public:
  static constexpr std::size_t kTcfCapacity = 256;  // terminator included
  using Messages = DriverStringParser::Messages;
  // The form: shows the window with TCF and CDD, lets the user change them
  // and returns how it was closed (closing the window is a cancel).
  using Form = std::function<BuilderClose(DriverStringBuilder&)>;

  // Reference counting of the interface: the object is freed by Release
  // when the count drops below zero (it starts at 0 for its creator).
  static DriverStringBuilder* Create(Messages messages);
  void AddRef() { ++count_; }
  void Release();
  // Capability queries: the interface answers true for kind 1 and asks the
  // builder, which answers true only for kind 2.
  bool Supports(int kind) const { return kind == 1 || kind == 2; }

  // Parses `buffer`, runs the form, and on OK writes the driver string (cut
  // to `capacity` bytes, terminator included) into `buffer`. Returns 1 on
  // OK, 0 on Cancel (the buffer unchanged).
  int Run(std::size_t capacity, std::string* buffer, const Form& form);

  std::uint8_t CDD = 1;  // "Check Decimal Places" ticked
  std::string TCF;       // the transaction control file name

  // The driver string of the current values, for a buffer of `capacity`
  // bytes (terminator included).
  std::string Compose(std::size_t capacity) const;

 private:
  explicit DriverStringBuilder(Messages messages);
  Messages messages_;
  std::atomic<int> count_{0};
};

}  // namespace engine::write
