#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/errors/error_manager.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/report_manager.h"
#include "platform/ui/report_target.h"
#include "platform/ui/window.h"
#include "platform/ui/window_clock.h"
#include "report/level_process.h"

namespace report {

// An entry of PROCESSSTACK: a level whose children are being walked, and the
// 1-based position in its PLIST of the next child to start.
struct ProcessStackEntry {
  LevelProcess* P = nullptr;
  int32_t PX = 1;
};

// The nested report driver: walks a tree of levels record by record. After a
// record is taken, the next record comes from the record's children (each
// child read to its end before the next starts), else from the same level,
// else from the parent once all of a level's records are done. Levels are
// told when they start (before their first record is taken), when they find
// nothing for the current parent (NoRecords) and, through their own Next,
// when they end.
//
// XPROCESS (the current level) and the report manager's PROCESS are always
// the same level. PROCESSSTACK's entry 1 (the front) is the top.
class LevelReportManager : public platform::ReportManager {
 public:
  LevelReportManager(platform::Window* window, platform::EventLoop* loop,
                     platform::ErrorManager* errors = nullptr,
                     const platform::Clock* clock = nullptr);
  ~LevelReportManager() override;

  using platform::ReportManager::Init;
  // XPROCESS = root, then the report manager's Init.
  void Init(LevelProcess* root, platform::ReportTarget* report, platform::ReportPreview* previewer);

  int OpenReport() override;
  // 0 a record is current; 5 the walk completed (RESPONSE 1, close posted,
  // timer stopped); 3 the walk was cancelled (RESPONSE 2, close posted).
  uint8_t Next() override;
  uint8_t TakeRecord() override;
  int TakeWindowEvent(const platform::Event& event) override;
  int TakeCloseEvent() override;

  uint8_t REPORTOPENED = 0;
  uint8_t TIMEROFF = 0;
  LevelProcess* XPROCESS = nullptr;
  std::unique_ptr<std::vector<ProcessStackEntry>> PROCESSSTACK;
  int32_t CYCLECOUNTER = 0;

 protected:
  uint8_t NextRecord(bool descend);

 private:
  void SetCurrent(LevelProcess* level);
  void Push(LevelProcess* level);
  void Pop();
};

}  // namespace report
