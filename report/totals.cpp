#include "report/totals.h"

#include "platform/values/decimal.h"

namespace report {

using platform::StoreResult;
using platform::VarRef;

Total::~Total() {
  SOURCE = VarRef();
  TARGET = VarRef();
}

void Total::Init(const VarRef& target, const VarRef& source) {
  TARGET = target;
  SOURCE = source;
  Reset();
}

void Total::Reset() {
  COUNT = 0;
  TARGET.SetReal(0.0);
}

StoreResult CountTotal::Take() {
  ++COUNT;
  return TARGET.SetReal(COUNT);
}

namespace {

// TARGET + SOURCE stored as the double route stores it, on scaled integers:
// for a packed decimal target and a source of the same places, both below
// 10^13 units. There each double is within 2^-53 of its value, their sum
// within 2^-53 of theirs, and scaling back to units adds as little, so the
// double route's units are within 0.01 of the exact sum: far from a half
// unit, it rounds to the exact sum, which is what is stored here. False when
// it does not apply; the caller then goes by doubles.
bool SumExactly(const VarRef& target, const VarRef& source, StoreResult* result) {
  constexpr long long kLimit = 10000000000000LL;  // 10^13
  if (target.type != platform::ValueType::kDecimal) return false;
  long long t = 0, s = 0;
  int pt = 0, ps = 0;
  if (!platform::ExactUnits(target, &t, &pt) || !platform::ExactUnits(source, &s, &ps) || pt != ps) return false;
  if (t >= kLimit || t <= -kLimit || s >= kLimit || s <= -kLimit) return false;
  *result = platform::DecimalFromUnits(t + s, pt, target.address, target.digits, target.places);
  return true;
}

}  // namespace

StoreResult SumTotal::Take() {
  ++COUNT;
  StoreResult exact = platform::kStoreOk;
  if (SumExactly(TARGET, SOURCE, &exact)) return exact;
  return TARGET.SetReal(TARGET.GetReal() + SOURCE.GetReal());
}

void AverageTotal::Init(const VarRef& target, const VarRef& source) {
  SUM = std::make_unique<double>(0.0);
  Total::Init(target, source);
}

void AverageTotal::Reset() {
  if (SUM) *SUM = 0.0;
  Total::Reset();
}

StoreResult AverageTotal::Take() {
  if (!SUM) SUM = std::make_unique<double>(0.0);
  ++COUNT;
  *SUM += SOURCE.GetReal();
  return TARGET.SetReal(*SUM / COUNT);
}

StoreResult MaximumTotal::Take() {
  ++COUNT;
  if (platform::CompareValues(SOURCE, TARGET) > 0) return platform::CopyValue(TARGET, SOURCE);
  return platform::kStoreOk;
}

StoreResult MinimumTotal::Take() {
  ++COUNT;
  if (platform::CompareValues(SOURCE, TARGET) < 0) return platform::CopyValue(TARGET, SOURCE);
  return platform::kStoreOk;
}

std::unique_ptr<Total> MakeTotal(uint8_t kind) {
  switch (static_cast<TotalKind>(kind)) {
    case TotalKind::kCount: return std::make_unique<CountTotal>();
    case TotalKind::kSum: return std::make_unique<SumTotal>();
    case TotalKind::kAverage: return std::make_unique<AverageTotal>();
    case TotalKind::kMaximum: return std::make_unique<MaximumTotal>();
    case TotalKind::kMinimum: return std::make_unique<MinimumTotal>();
  }
  return nullptr;
}

}  // namespace report
