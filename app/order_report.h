// The procedure "Main": the "Report of Orders by Customer" walk over the
// order database. Four levels (Customer with children Phones and Orders;
// Items under Orders), their totals and rollups, the bands each prints by
// number, the progress window's texts and the cancel button.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/dictionary.h"
#include "app/report_variables.h"
#include "platform/errors/error_manager.h"
#include "platform/files/record_view.h"
#include "platform/files/step_integer.h"
#include "platform/files/step_string.h"
#include "platform/queue/queue.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/report_target.h"
#include "platform/ui/window.h"
#include "platform/ui/window_clock.h"
#include "report/level_process.h"
#include "report/level_report_manager.h"
#include "report/sorted_set_step.h"

namespace app {

// Band numbers of the report layout.
inline constexpr int32_t kBandDetail = 4;
inline constexpr int32_t kBandCustomerHeader = 13;  // ?CUSTH, never printed
inline constexpr int32_t kBandGrandTotalsHeading = -1;
inline constexpr int32_t kBandCustomerFooter = 22;
inline constexpr int32_t kBandPhone = 41;
inline constexpr int32_t kBandPhoneHeader = 44;  // ?PHONH, never printed
inline constexpr int32_t kBandPhoneFooter = 46;  // ?PHONF, never printed
inline constexpr int32_t kBandOrder = 48;
inline constexpr int32_t kBandOrderHeader = 53;
inline constexpr int32_t kBandCustomerTotalsHeading = -2;
inline constexpr int32_t kBandOrderFooter = 57;
inline constexpr int32_t kBandItem = 70;
inline constexpr int32_t kBandItemHeader = 80;
inline constexpr int32_t kBandItemFooter = 89;

// Controls of the progress window.
inline constexpr int32_t kProgressThermometer = 1;
inline constexpr int32_t kProgressPercentText = 2;
inline constexpr int32_t kProgressUserString = 3;
inline constexpr int32_t kProgressCancel = 4;

// The PrintMode the procedure gives the report engine before it opens.
inline constexpr int kReportPrintMode = 3;

class OrderReport;

enum class LevelKind { kCustomer, kPhones, kOrders, kItems };

// One level of the report with the procedure's hooks.
class OrderLevel : public report::LevelProcess {
 public:
  OrderLevel(OrderReport* owner, LevelKind kind) : owner_(owner), kind_(kind) {}
  uint8_t TakeRecord() override;
  uint8_t IncludeInTotal(std::string_view name) override;
  void PrepareRecord() override;
  void LevelStart() override;
  void LevelEnd() override;
  void NoRecords() override;
  void SetupLevel() override;

 private:
  OrderReport* owner_;
  LevelKind kind_;
  // The variables the per-record hooks read and write, looked up once by
  // name in SetupLevel.
  platform::VarRef quantity_, price_, extended_price_, item_sum_;
};

// The report window manager of "Main".
class OrderReportDriver : public report::LevelReportManager {
 public:
  OrderReportDriver(OrderReport* owner, platform::Window* window, platform::EventLoop* loop,
                    platform::ErrorManager* errors, const platform::Clock* clock)
      : LevelReportManager(window, loop, errors, clock), owner_(owner) {}
  int Init() override;
  void Shutdown() override;
  void Refresh() override;
  int OpenReport() override;

 private:
  OrderReport* owner_;
  bool files_opened_ = false;
};

class OrderReport {
 public:
  // The dictionary must be initialised; nothing passed in is owned.
  OrderReport(Dictionary* dictionary, platform::ErrorManager* errors, platform::Window* window,
              platform::EventLoop* loop, const platform::Clock* clock);
  ~OrderReport();
  OrderReport(const OrderReport&) = delete;
  OrderReport& operator=(const OrderReport&) = delete;

  // The report's 33 bound variables in the order of the layout's controls
  // that show one (the page-number cell included).
  std::vector<platform::VarRef> BoundVariables();
  // Runs the walk, printing into `report`; the previewer (may be null) is
  // shown a completed report. Returns RESPONSE: 1 completed, 2 cancelled.
  int32_t Run(platform::ReportTarget* report, platform::ReportPreview* previewer = nullptr);

  ReportVariables V;
  Dictionary& D() { return *dictionary_; }
  platform::ErrorManager* Errors() const { return errors_; }
  OrderReportDriver& Driver() { return driver_; }
  OrderLevel& Level(LevelKind kind) { return *levels_[static_cast<size_t>(kind)]; }
  platform::RecordView& View(LevelKind kind) { return *views_[static_cast<size_t>(kind)]; }
  platform::Queue& ItemCacheQueue() { return cache_queue_; }
  platform::Queue& ItemSortQueue() { return sort_queue_; }
  // Bands printed go here (set by Run).
  platform::ReportTarget* Report() const { return report_; }
  platform::ReportPreview* Previewer() const { return previewer_; }
  void Print(int32_t band);

  // Init of the four levels and their views (the driver's initialisation).
  void InitLevels();

 private:
  Dictionary* dictionary_;
  platform::ErrorManager* errors_;
  platform::Window* window_;
  platform::Queue cache_queue_;
  platform::Queue sort_queue_;
  std::array<std::unique_ptr<platform::RecordView>, 4> views_;
  std::array<std::unique_ptr<OrderLevel>, 4> levels_;
  platform::StringStepEstimator customer_step_;
  platform::StringStepEstimator phones_step_;
  platform::IntegerStepEstimator orders_step_;
  report::SortedSetStep items_step_;
  OrderReportDriver driver_;
  platform::ReportTarget* report_ = nullptr;
  platform::ReportPreview* previewer_ = nullptr;
};

// What RunOrderReport needs beside the data directory and the report.
struct RunOptions {
  platform::ReportPreview* previewer = nullptr;
  // The progress window's event loop and clock; defaults: an unpaced loop
  // of its own and the system clock.
  platform::EventLoop* loop = nullptr;
  const platform::Clock* clock = nullptr;
  // Called with the bound variables before the walk starts: a renderer binds
  // its layout's controls to them here.
  std::function<void(const std::vector<platform::VarRef>&)> bind;
  // When set, receives the engine operations the run issued on each table
  // (indexed by TableId).
  std::array<platform::OperationCounts, kTableCount>* operations = nullptr;
  // With operations: time one engine operation in this many (0: none).
  int sample_operation_times = 0;
  // The open mode of the six tables (the engine's access and share bits).
  // The report reads them read-only and fully shared; a bench may open them
  // deny-write to see the walk without the shared file's per-operation lock.
  int open_mode = 0x40;
};

// Runs the whole report against the six tables in `data_dir`: the data
// dictionary is set up and shut down around the run, errors go to
// `presenter`. Returns RESPONSE (1 completed, 2 cancelled).
int32_t RunOrderReport(const std::string& data_dir, platform::ReportTarget* report, platform::Window* window,
                       platform::ErrorPresenter* presenter, const RunOptions& options = {});

}  // namespace app
