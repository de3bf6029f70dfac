/*
 * Test support for the order report: a temporary directory that is removed with its contents on
 * destruction, row sets written out as one table file per table, and a report target that
 * snapshots the procedure's variables and selected record fields each time a band prints.
 */
#include "tests/app/order_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "platform/values/text.h"

namespace app::testing {

TempDir::TempDir() {
  char templ[] = "/tmp/app_tests_XXXXXX";
  // mkdtemp replaces the X's in place, so templ holds the created directory's path.
  if (::mkdtemp(templ) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = templ;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload ignores a failed removal instead of throwing from the destructor.
  std::filesystem::remove_all(path_, ec);
}

// Stops at the first failure, leaving any tables already written in dir.
bool Rows::Write(const std::string& dir) const {
  for (int t = 0; t < kTableCount; ++t) {
    TableFileBuilder b(static_cast<TableId>(t));
    if (b.Status() != 0) return false;
    for (const auto& row : tables[t]) {
      for (const auto& [field, text] : row)
        if (!b.Set(field, text)) return false;
      if (b.Add() != 0) return false;
    }
    if (b.WriteInto(dir) != 0) return false;
  }
  return true;
}

int RecordingTarget::PrintBand(int32_t band) {
  PrintedBand p;
  p.band = band;
  for (const std::string& name : ReportVariables::Names()) p.numbers[name] = procedure_->V.Var(name).GetReal();
  Dictionary& d = procedure_->D();
  for (auto [table, field] : std::vector<std::pair<TableId, const char*>>{
           {kCustomer, "CUST:NAME"}, {kState, "ST:STATECODE"}, {kPhones, "PHONES:PHONETYPE"},
           {kProduct, "PROD:DESCRIPTION"}, {kProduct, "PROD:UNITS"}})
    p.texts[field] = std::string(platform::Clip(d.Field(table, field).GetText()));
  for (auto [table, field] : std::vector<std::pair<TableId, const char*>>{
           {kCustomer, "CUST:CUSTNO"}, {kOrders, "ORD:ORDERNO"}, {kItems, "ITEM:QUANTITY"},
           {kItems, "ITEM:PRICE"}, {kItems, "ITEM:LINENO"}})
    p.numbers[field] = d.Field(table, field).GetReal();
  bands.push_back(std::move(p));
  // after_band receives the number of bands recorded so far, 1 after the first.
  if (after_band) after_band(bands.size());
  return 0;
}

std::vector<int32_t> RecordingTarget::Numbers() const {
  std::vector<int32_t> out;
  for (const PrintedBand& b : bands) out.push_back(b.band);
  return out;
}

}  // namespace app::testing
