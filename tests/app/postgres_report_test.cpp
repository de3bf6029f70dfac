// The order report over a PostgreSQL server: rvk copy of a database, then
// the report over the server gives the same HTML pages, byte for byte, as
// over the table files; the server read as a RecordSource answers every
// positioning and read as the files do; a server that goes away during the
// walk ends it with a message naming the server, the table and the
// server's own text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/demo_database.h"
#include "app/dictionary.h"
#include "app/fnreport/fnreport_run.h"
#include "app/order_report.h"
#include "platform/files/postgres_source.h"
#include "platform/ui/desktop.h"
#include "platform/ui/window_memory.h"
#include "tests/app/order_fixture.h"
#include "tests/support/postgres_server.h"
#include "tools/rvk/copy_commands.h"

namespace app::testing {
namespace {

namespace fs = std::filesystem;

// Held back from the demo generator: what an independent writer may store.
// Blank names (no entry in the optional name key), case twins, accented
// names around their plain forms, texts with tabs and backslashes (the
// copy's escaping), a state and a product with no record, negative and
// zero prices.
Rows HardCases() {
  Rows r;
  r.Add(kState, {{"ST:STATECODE", "NY"}, {"ST:STATENAME", "New York"}});
  r.Add(kState, {{"ST:STATECODE", "ca"}, {"ST:STATENAME", "California"}});
  r.Add(kProduct, {{"PROD:PRODCODE", "1"}, {"PROD:DESCRIPTION", "bolt"}, {"PROD:UNITS", "box"}, {"PROD:PRICE", "-1.25"}});
  r.Add(kProduct, {{"PROD:PRODCODE", "2"}, {"PROD:DESCRIPTION", "Bolt"}, {"PROD:UNITS", "ea\tch"}, {"PROD:PRICE", "0.00"}});
  r.Add(kProduct, {{"PROD:PRODCODE", "3"}, {"PROD:DESCRIPTION", "back\\slash"}, {"PROD:UNITS", "bag"}, {"PROD:PRICE", "2.50"}});
  const std::vector<std::pair<std::string, std::string>> customers{
      {"beta", "NY"}, {"", "CA"}, {"ALPHA", "ZZ"}, {"Beta", ""}, {"alpha", "ca"}, {"\xC9mile", "NY"},
      {"emile", "NY"}, {"Emile", "CA"}, {"", ""}, {"zed", "NY"}};
  int number = 0;
  for (const auto& [name, state] : customers) {
    const std::string no = std::to_string(++number);
    r.Add(kCustomer, {{"CUST:CUSTNO", no}, {"CUST:NAME", name}, {"CUST:STATE", state}, {"CUST:ZIP", "501"}});
    r.Add(kPhones, {{"PHONES:CUSTNO", no}, {"PHONES:PHONE", "2125550100"}, {"PHONES:PHONETYPE", "work"}});
    r.Add(kPhones, {{"PHONES:CUSTNO", no}, {"PHONES:PHONE", "2125550101"}, {"PHONES:PHONETYPE", "HOME"}});
    for (int o = 1; o <= number % 3; ++o) {
      r.Add(kOrders, {{"ORD:CUSTNO", no}, {"ORD:ORDERNO", std::to_string(o)}, {"ORD:ORDERDATE", "80000"},
                      {"ORD:SHIPSTATE", state}});
      const std::vector<std::pair<std::string, std::string>> items{{"1", "-1.25"}, {"9", "4.00"}, {"2", "0.00"},
                                                                    {"3", "2.50"}};
      for (size_t i = 0; i < items.size(); ++i)
        r.Add(kItems, {{"ITEM:CUSTNO", no}, {"ITEM:ORDERNO", std::to_string(o)},
                       {"ITEM:LINENO", std::to_string(i + 1)}, {"ITEM:PRODCODE", items[i].first},
                       {"ITEM:QUANTITY", std::to_string(number)}, {"ITEM:PRICE", items[i].second},
                       {"ITEM:TOTAL", items[i].second}});
    }
  }
  return r;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every file under `dir` by its path relative to it, with its bytes.
std::map<std::string, std::string> Tree(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) files[fs::relative(e.path(), dir).string()] = ReadFile(e.path());
  return files;
}

struct Batch {
  int exit_code = -1;
  std::string err;
};

Batch HtmlReport(const std::string& data, const fs::path& frameset) {
  std::istringstream in;
  std::ostringstream out, err;
  platform::MemoryDesktop desktop{true};
  FnReportIo io;
  io.in = &in;
  io.out = &out;
  io.err = &err;
  io.desktop = &desktop;
  io.settings_directory = frameset.parent_path().string();
  Batch b;
  b.exit_code = FnReportMain({"--data", data, "--output", "html", "--target", frameset.string(), "--yes", "--quiet"}, io);
  b.err = err.str();
  return b;
}

class PostgresReport : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.Ok()) << server_.Error(); }

  // Copies the table files of `dir` to a new database; its URI.
  std::string CopyToServer(const std::string& dir, const std::string& db, bool keyword_form = false) {
    EXPECT_TRUE(server_.CreateDatabase(db)) << server_.Error();
    const std::string location = keyword_form ? server_.Keywords(db) : server_.Uri(db);
    std::ostringstream out, err;
    rvk::Options o;
    o.progress = 0;
    EXPECT_EQ(rvk::Copy(dir, location, {}, o, out, err), 0) << err.str();
    return location;
  }

  testsupport::PostgresServer server_;
  TempDir dir_;
};

TEST_F(PostgresReport, HtmlPagesAreTheSameAsOverTheTableFiles) {
  struct Case {
    const char* name;
    bool keyword_form;
  };
  for (const Case c : {Case{"held_back", false}, Case{"demo", true}}) {
    SCOPED_TRACE(c.name);
    const fs::path data = fs::path(dir_.path()) / c.name;
    if (std::string(c.name) == "demo") {
      DemoOptions demo;
      demo.customers = 120;
      demo.seed = 11;
      demo.out = data.string();
      DemoCounts counts;
      std::string error;
      ASSERT_EQ(WriteDemoData(demo, &counts, &error), 0) << error;
    } else {
      fs::create_directories(data);
      ASSERT_TRUE(HardCases().Write(data.string()));
    }
    const std::string location = CopyToServer(data.string(), c.name, c.keyword_form);
    const fs::path files_out = fs::path(dir_.path()) / (std::string(c.name) + "_files");
    const fs::path server_out = fs::path(dir_.path()) / (std::string(c.name) + "_server");
    const Batch over_files = HtmlReport(data.string(), files_out / "report.htm");
    const Batch over_server = HtmlReport(location, server_out / "report.htm");
    ASSERT_EQ(over_files.exit_code, 0) << over_files.err;
    ASSERT_EQ(over_server.exit_code, 0) << over_server.err;
    const auto expected = Tree(files_out);
    const auto got = Tree(server_out);
    ASSERT_GT(expected.size(), 3u);  // frameset, navigation, style sheet, pages
    ASSERT_EQ(got.size(), expected.size());
    for (const auto& [path, bytes] : expected) {
      ASSERT_TRUE(got.count(path)) << path;
      EXPECT_TRUE(got.at(path) == bytes) << path << " differs";
    }
  }
}

// The server source against the engine's, over the hard cases: every key
// walked both ways, and from every row's key values (each prefix length)
// positioned both ways and read on, back and forth, and fetched by key;
// batches of two rows, so reads cross batch boundaries everywhere.
TEST_F(PostgresReport, ServerSourceReadsAsTheTableFilesDo) {
  ASSERT_TRUE(HardCases().Write(dir_.path()));
  const std::string location = CopyToServer(dir_.path(), "model");
  platform::ErrorManager errors;
  Dictionary files(dir_.path(), &errors), server(location, &errors);
  for (int t = 0; t < kTableCount; ++t) {
    const TableId id = static_cast<TableId>(t);
    platform::TableSource& f = files.Source(id);
    auto& s = dynamic_cast<platform::PostgresSource&>(server.Source(id));
    ASSERT_EQ(f.Open(), 0);
    ASSERT_EQ(s.Open(), 0) << s.LastError().text;
    s.SetBatchLimit(2);
    const size_t size = f.Layout().RecordSize();
    auto image = [size](platform::TableSource& src) { return std::string(reinterpret_cast<char*>(src.Buffer()), size); };
    // Both answer the same; a read that succeeds reads the same record.
    auto same = [&](const std::string& what, auto&& op, bool reads = true) {
      const int ef = op(f), es = op(s);
      EXPECT_EQ(es, ef) << f.Name() << ": " << what << " " << s.LastError().text;
      if (reads && ef == 0 && es == 0) EXPECT_EQ(image(s), image(f)) << f.Name() << ": " << what;
      return ef == 0 && es == 0;
    };
    // Every row in record order: the values to position from.
    std::vector<std::string> rows;
    ASSERT_EQ(f.SetPrefix(platform::kRecordOrder, 0), 0);
    while (f.Next() == 0) rows.push_back(image(f));
    ASSERT_FALSE(rows.empty()) << f.Name();
    const int keys = static_cast<int>(OrderTable(id).keys.size());
    for (int k = -1; k < keys; ++k) {
      const std::string key = k < 0 ? "record order" : OrderTable(id).keys[static_cast<size_t>(k)].name;
      for (bool forward : {true, false}) {
        same(
            key + " start",
            [&](platform::TableSource& src) { return forward ? src.SetPrefix(k, 0) : src.SetPrefixEnd(k, 0); },
            false);
        int read = 0;
        while (same(key + " walk " + std::to_string(read), [&](platform::TableSource& src) {
          return forward ? src.Next() : src.Previous();
        }))
          ++read;
      }
      if (k < 0) continue;
      for (size_t r = 0; r < rows.size(); ++r) {
        const std::string& row = rows[r];
        for (int fixed = 1; fixed <= f.KeyComponentCount(k); ++fixed) {
          for (bool end : {false, true}) {
            const std::string what = key + " from row " + std::to_string(r) + ", " + std::to_string(fixed) + (end ? " end" : " start");
            same(
                what,
                [&](platform::TableSource& src) {
                  std::copy(row.begin(), row.end(), src.Buffer());
                  return end ? src.SetPrefixEnd(k, fixed) : src.SetPrefix(k, fixed);
                },
                false);
            std::string steps;
            for (const char* step : {"n", "n", "p", "p", "p", "n", "n", "n", "n", "p"})
              same(what + " " + (steps += step),
                   [&](platform::TableSource& src) { return *step == 'n' ? src.Next() : src.Previous(); });
          }
        }
        same(key + " get", [&](platform::TableSource& src) {
          std::copy(row.begin(), row.end(), src.Buffer());
          return src.Get(k);
        });
      }
    }
  }
}

TEST_F(PostgresReport, ServerGoneDuringTheWalkEndsItWithTheServersText) {
  DemoOptions demo;
  demo.customers = 60;
  demo.out = dir_.path();
  DemoCounts counts;
  std::string error;
  ASSERT_EQ(WriteDemoData(demo, &counts, &error), 0) << error;
  const std::string location = CopyToServer(dir_.path(), "gone");
  platform::RecordingPresenter presenter;
  platform::ErrorManager errors;
  errors.SetPresenter(&presenter);
  {
    Dictionary dictionary(location, &errors);
    dictionary.Init();
    platform::MemoryWindow window;
    for (int32_t control : {kProgressThermometer, kProgressPercentText, kProgressUserString})
      window.AddControl(control, control == kProgressThermometer ? platform::ControlType::kProgress
                                                                 : platform::ControlType::kString);
    window.AddControl(kProgressCancel, platform::ControlType::kButton);
    platform::FakeClock clock;
    platform::EventLoop loop(&clock);
    OrderReport procedure(&dictionary, &errors, &window, &loop, &clock);
    RecordingTarget target(&procedure);
    target.after_band = [&](size_t printed) {
      if (printed == 20) server_.Kill();
    };
    EXPECT_EQ(procedure.Run(&target), platform::kRequestCancelled);
    ASSERT_GE(target.bands.size(), 20u);
    EXPECT_FALSE(target.finished);
  }
  ASSERT_EQ(presenter.shown.size(), 1u);
  const std::string text = presenter.shown[0].text;
  EXPECT_EQ(presenter.shown[0].title, "File Error");
  // The table, the server, and the server's (libpq's) own words about the
  // lost connection, not just a number.
  EXPECT_NE(text.find(" on " + location + ")"), std::string::npos) << text;
  EXPECT_NE(text.find("connection"), std::string::npos) << text;

  // A batch run over the server that is gone: exit 1, one message naming it.
  const Batch b = HtmlReport(location, fs::path(dir_.path()) / "out" / "report.htm");
  EXPECT_EQ(b.exit_code, 1);
  EXPECT_NE(b.err.find("Unable to open Customer (customer on " + location + "): "), std::string::npos) << b.err;
  EXPECT_EQ(b.err.find("Unable to open State"), std::string::npos) << b.err;
}

}  // namespace
}  // namespace app::testing
