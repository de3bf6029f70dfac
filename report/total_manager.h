#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/values/var_ref.h"
#include "report/total_processor.h"
#include "report/totals.h"

namespace report {

// Results of TotalManager operations.
constexpr int kTotalOk = 0;
constexpr int kTotalBadKind = 1;        // kind not 1..5: nothing added
constexpr int kTotalDuplicateName = 2;  // a total of that ID exists: nothing added
constexpr int kTotalNotFound = 3;       // no total of that name: nothing done

// Length of a total's ID: names are cut to it and padded with blanks.
constexpr size_t kTotalIdLength = 255;

// One entry of TTLQ. TYPE 0 would mark an entry without an object; every
// entry this manager creates has a kind 1..5.
struct TotalEntry {
  std::string ID;  // kTotalIdLength characters
  uint8_t TYPE = 0;
  std::unique_ptr<Total> OBJECT;
  // ID again, in storage that stays where it is when TTLQ grows and its
  // entries move: the name the owner's hooks are given, which a hook that
  // adds totals must not see move. Null in an entry made elsewhere.
  std::unique_ptr<const std::string> hook_id;
};

// A set of named totals of one level, taken, reset and ended together, in
// ascending order of their IDs (byte order of the padded names), not in the
// order they were added. Name lookups are exact (case kept) after cutting
// and padding to kTotalIdLength.
class TotalManager {
 public:
  TotalManager() = default;
  TotalManager(const TotalManager&) = delete;
  TotalManager& operator=(const TotalManager&) = delete;
  ~TotalManager();

  // Creates TTLQ if needed and sets the owner (not owned; may be null, which
  // admits every take and drops the notifications).
  void Init(TotalProcessor* owner);

  // Creates a total of `kind` on `target` and `source` (the target reads 0
  // at once) and files it under `name`. The variables stay the caller's.
  int AddTotal(std::string_view name, uint8_t kind, const platform::VarRef& target,
               const platform::VarRef& source);
  int AddTotal(std::string_view name, TotalKind kind, const platform::VarRef& target,
               const platform::VarRef& source) {
    return AddTotal(name, static_cast<uint8_t>(kind), target, source);
  }

  // Takes the named total if OWNER.ValidateTotal admits it.
  int TakeOne(std::string_view name);
  void TakeAll();
  // Resets the named total, then tells OWNER.TotalReset.
  int ResetOne(std::string_view name);
  void ResetAll();
  // Tells OWNER.TotalEnded; the total is unchanged.
  int EndOne(std::string_view name);
  void EndAll();
  // Releases every total and TTLQ.
  void Kill();

  // Takes whose result did not fit the target and was clamped (see
  // VarRef::SetReal), since construction.
  int32_t ClampedTakes() const { return clamped_takes_; }

  // The padded ID under which `name` is filed.
  static std::string MakeId(std::string_view name);

  std::unique_ptr<std::vector<TotalEntry>> TTLQ;
  TotalProcessor* OWNER = nullptr;

 private:
  TotalEntry* Find(std::string_view name);
  void Take(TotalEntry& entry);
  // Calls `hook` with the entry's ID from storage that stays put while the
  // hook runs.
  template <typename Hook>
  static void WithId(const TotalEntry& entry, Hook&& hook);

  int32_t clamped_takes_ = 0;
};

}  // namespace report
