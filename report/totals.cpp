#include "report/totals.h"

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

StoreResult SumTotal::Take() {
  ++COUNT;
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
