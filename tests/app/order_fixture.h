// A small order database written as real table files in a temporary
// directory, and a report target that records every band with the figures
// the procedure holds when it prints it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "app/order_report.h"
#include "app/table_files.h"
#include "platform/ui/report_target.h"

namespace app::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Rows of the six tables as field texts; Write builds the files.
struct Rows {
  std::vector<std::map<std::string, std::string>> tables[kTableCount];
  void Add(TableId id, std::map<std::string, std::string> row) { tables[id].push_back(std::move(row)); }
  // Writes every table (empty ones too); false on any failure.
  bool Write(const std::string& dir) const;
};

// What a band showed: its number and the values of the procedure's
// variables and record fields at that moment.
struct PrintedBand {
  int32_t band = 0;
  std::map<std::string, double> numbers;
  std::map<std::string, std::string> texts;
};

class RecordingTarget : public platform::ReportTarget {
 public:
  explicit RecordingTarget(OrderReport* procedure) : procedure_(procedure) {}
  int Open() override { opened = true; return 0; }
  int PrintBand(int32_t band) override;
  int Finish() override { finished = true; return 0; }
  void Close() override {}
  int32_t PageCount() const override { return 1; }

  std::vector<int32_t> Numbers() const;

  std::vector<PrintedBand> bands;
  bool opened = false;
  bool finished = false;
  // Called after every band (tests press cancel from here).
  std::function<void(size_t)> after_band;

 private:
  OrderReport* procedure_;
};

}  // namespace app::testing
