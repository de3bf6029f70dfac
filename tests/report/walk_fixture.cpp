/*
 * Test doubles for the level walk. Each LoggingLevel hook first runs the LevelProcess hook and
 * then appends a line to a shared Log. A Node builds an in-memory table with a view and a level on
 * that view, and links to its parent through Attach. A Walk wires one window, event loop, error
 * manager, report and TestDriver together. Start or Run set the driver's root and report before
 * the run, and only nodes passed to Watch record their stack depth.
 */
#include "tests/report/walk_fixture.h"

#include "platform/values/text.h"

namespace report::walk {

using platform::ValueType;

int RecordingReport::Open() {
  opened = true;
  log_->push_back("Open");
  return 0;
}

int RecordingReport::PrintBand(int32_t band) {
  bands.push_back(band);
  return 0;
}

int RecordingReport::Finish() {
  finished = true;
  log_->push_back("Finish");
  return 0;
}

void RecordingReport::Close() {
  opened = false;
  log_->push_back("Close");
}

std::string LoggingLevel::Id() const {
  return id_.GetText();
}

uint8_t LoggingLevel::TakeRecord() {
  // The base hook runs first, so its effects happen even when take_answer replaces the answer.
  const uint8_t r = LevelProcess::TakeRecord();
  log_->push_back(name_ + " Take " + Id());
  // The driver is null unless Watch was called, so only watched levels record a depth; the value
  // kept is the largest seen over all takes.
  if (driver != nullptr) deepest_stack = std::max(deepest_stack, driver->PROCESSSTACK->size());
  return take_answer ? take_answer() : r;
}

void LoggingLevel::PrepareRecord() {
  LevelProcess::PrepareRecord();
  // The base hook always runs; only the log line depends on log_prepare.
  if (log_prepare) log_->push_back(name_ + " Prepare " + Id());
}

void LoggingLevel::LevelStart() {
  LevelProcess::LevelStart();
  log_->push_back(name_ + " Start");
}

void LoggingLevel::LevelEnd() {
  LevelProcess::LevelEnd();
  log_->push_back(name_ + " End");
}

void LoggingLevel::NoRecords() {
  LevelProcess::NoRecords();
  log_->push_back(name_ + " NoRecords");
}

uint8_t LoggingLevel::IncludeInTotal(std::string_view name) {
  // When include is set, the base IncludeInTotal is not called at all.
  return include ? include(name) : LevelProcess::IncludeInTotal(name);
}

namespace {

platform::RecordLayout NodeLayout(const std::string& p) {
  return platform::RecordLayout{platform::FieldOf(p + ":PARENT", ValueType::kLong),
                                platform::FieldOf(p + ":ID", ValueType::kLong),
                                platform::StringField(p + ":NAME", 10),
                                platform::FieldOf(p + ":AMOUNT", ValueType::kLong)};
}

}  // namespace

Node::Node(const std::string& p, Log* log)
    : prefix(p), table(p, NodeLayout(p)), view(&table), level(p, log, table.Field(p + ":ID")) {
  // Parent first and ID second, so the view returns one parent's rows in ID order.
  table.AddKey(p + ":BYPARENT", {{p + ":PARENT"}, {p + ":ID"}});
  view.AddSortOrder(p + ":BYPARENT");
}

platform::VarRef Node::Field(const char* name) {
  // With prefix "A", Field("ID") looks up "A:ID".
  return table.Field(prefix + ":" + name);
}

// Fills the table's current record and then appends it, so each call adds exactly one row.
void Node::Row(int32_t parent, int32_t id, const char* name, int32_t amount) {
  Field("PARENT").SetReal(parent);
  Field("ID").SetReal(id);
  Field("NAME").SetText(name);
  Field("AMOUNT").SetReal(amount);
  table.AddRow();
}

void Node::Attach(Node& parent) {
  // The range is bound to the parent's ID field, not to its value, so it follows the parent's
  // current record as the walk moves.
  view.AddRange(prefix + ":PARENT", parent.Field("ID"));
  parent.level.AddChild(&level);
}

void Node::Init(int32_t text_control, int32_t progress_control, platform::StepEstimator* step) {
  level.Init(&view, text_control, progress_control, Field("ID"), step);
}

int TestDriver::Init() {
  const int r = platform::WindowManager::Init();
  // A failed window init returns its code before the cancel control or the manager are set up.
  if (r != 0) return r;
  SetCancelControl(4);
  // root and report must already be set; Walk::Start and Walk::Run assign both before starting the
  // driver.
  LevelReportManager::Init(static_cast<LevelProcess*>(root), report, nullptr);
  return 0;
}

uint8_t TestDriver::Next() {
  // The log lines are added after the base step, so they follow every entry the step itself wrote.
  const uint8_t r = LevelReportManager::Next();
  if (r == 5) log_->push_back("Complete");
  if (r == 3) log_->push_back("Cancelled");
  return r;
}

Walk::Walk() {
  errors.SetPresenter(&presenter);
  window.AddControl(1, platform::ControlType::kProgress);
  window.AddControl(2, platform::ControlType::kString);
  window.AddControl(4, platform::ControlType::kButton);
}

bool Walk::Start(Node& root) {
  driver.root = &root.level;
  driver.report = &report;
  return driver.Start();
}

int32_t Walk::Run(Node& root) {
  driver.root = &root.level;
  driver.report = &report;
  return driver.Run();
}

void Walk::Watch(std::initializer_list<Node*> nodes) {
  for (Node* node : nodes) {
    node->level.SetWindow(&window);
    node->level.driver = &driver;
  }
}

}  // namespace report::walk
