#pragma once

#include <cstdint>
#include <memory>

#include "platform/values/var_ref.h"

namespace report {

// The five kinds of totals.
enum class TotalKind : uint8_t {
  kCount = 1,
  kSum = 2,
  kAverage = 3,
  kMaximum = 4,
  kMinimum = 5,
};

// A named accumulator: reads SOURCE on every take and writes its running
// result into TARGET. Arithmetic is in doubles; every result is stored in the
// target's own type (packed decimals round half away from zero to their
// places). Neither variable is owned.
class Total {
 public:
  virtual ~Total();

  // Binds TARGET and SOURCE, then Reset (so the target reads 0 at once).
  virtual void Init(const platform::VarRef& target, const platform::VarRef& source);
  // COUNT = 0, TARGET = 0.
  virtual void Reset();
  // COUNT + 1, then the kind's step. Returns the target store's result
  // (kStoreClamped when the result did not fit the target).
  virtual platform::StoreResult Take() = 0;

  int32_t COUNT = 0;
  platform::VarRef TARGET;
  platform::VarRef SOURCE;
};

// TARGET = COUNT. The source is ignored.
class CountTotal : public Total {
 public:
  platform::StoreResult Take() override;
};

// TARGET = TARGET + SOURCE.
class SumTotal : public Total {
 public:
  platform::StoreResult Take() override;
};

// SUM = SUM + SOURCE; TARGET = SUM / COUNT. Only admitted records reach
// Take, so a filtered average divides by the admitted count.
class AverageTotal : public Total {
 public:
  void Init(const platform::VarRef& target, const platform::VarRef& source) override;
  void Reset() override;
  platform::StoreResult Take() override;

 private:
  std::unique_ptr<double> SUM;
};

// TARGET = SOURCE when SOURCE compares greater. Starts at 0, so a maximum
// over negative values stays 0.
class MaximumTotal : public Total {
 public:
  platform::StoreResult Take() override;
};

// TARGET = SOURCE when SOURCE compares less. Starts at 0, so a minimum over
// positive values stays 0.
class MinimumTotal : public Total {
 public:
  platform::StoreResult Take() override;
};

// The total object of a kind (1..5); null for any other kind.
std::unique_ptr<Total> MakeTotal(uint8_t kind);

}  // namespace report
