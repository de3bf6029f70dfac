// `rvk import` on a failing disk: whichever write or flush of the import
// fails (a full disk, an I/O error, a short write), the import stops, says
// how many rows it stored and exits non-zero; the file then passes the
// whole-file check and holds exactly those rows, the first of the CSV.
// Swept over every write and flush of an import of several batches through
// the engine's fault seam, and once on a real, small file system.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "engine/write/fault_io.h"
#include "engine/write/write_state.h"
#include "tools/rvk/commands.h"
#include "tools/rvk/import_commands.h"

namespace {

namespace fs = std::filesystem;
using engine::write::FaultPlan;

// Long, varied names: a few rows fill a page, so a few hundred rows make
// several stream batches (a batch ends at 40 dirty pages).
std::string Csv(int rows) {
  std::string csv = "ITE:ID,ITE:NAME\n";
  std::uint32_t x = 12345;
  for (int i = 1; i <= rows; ++i) {
    csv += std::to_string(i) + ",";
    for (int k = 0; k < 3000; ++k) {
      x = x * 1103515245u + 12345u;
      csv += static_cast<char>('a' + (x >> 16) % 26);
    }
    csv += "\n";
  }
  return csv;
}

constexpr const char* kSchema = R"({"fields": [{"name": "ITE:ID", "type": "LONG"},
    {"name": "ITE:NAME", "type": "STRING", "size": 3000}],
    "keys": [{"name": "ITE:KEYID", "fields": ["ITE:ID"], "primary": true}]})";

// The disk under the faults: plain writes, flushes that return at once (the
// faults are what is tested here; durability across crashes is the commit
// tests' matter), which keeps a sweep of hundreds of imports quick.
class NoSyncIo : public engine::write::PosixFileIo {
 public:
  using PosixFileIo::PosixFileIo;
  int Flush() override { return 0; }
};

class ImportOnFailingDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/import_fault_XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    dir_ = templ;
    std::ofstream(dir_ / "schema.json") << kSchema;
    std::ofstream(dir_ / "first.csv") << "ITE:ID,ITE:NAME\n0,zero\n";
  }
  void TearDown() override {
    engine::write::EngineFileIoFactory() = nullptr;
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // The rows the table holds, checked to be 0 (the first import's) and then
  // 1..n in order; returns n, or -1 when they are not such a prefix.
  static int PrefixRows(const std::string& table) {
    rvk::Options o;
    o.key = "ITE:KEYID";
    std::ostringstream out, err;
    if (rvk::Dump(table, o, out, err) != 0) return -1;
    std::istringstream lines(out.str());
    std::string line;
    std::getline(lines, line);  // the header
    int n = -1;
    while (std::getline(lines, line)) {
      if (std::stoi(line.substr(0, line.find(','))) != n + 1) return -1;
      ++n;
    }
    return n;
  }
  static int StoredSaid(const std::string& out) {
    std::smatch m;
    if (!std::regex_search(out, m, std::regex("imported (\\d+) rows? into ITEMS"))) return -1;
    return std::stoi(m[1]);
  }

  fs::path dir_;
};

TEST_F(ImportOnFailingDisk, EveryFailedWriteOrFlushKeepsExactlyTheStoredRows) {
  constexpr int kRows = 300;
  std::ofstream(dir_ / "rows.csv") << Csv(kRows);
  struct Kind {
    const char* what;
    void (*arm)(FaultPlan&, int n);
  };
  const Kind kinds[] = {
      {"disk full", [](FaultPlan& p, int n) { p.fail_write = n, p.fail_write_error = ENOSPC; }},
      {"I/O error", [](FaultPlan& p, int n) { p.fail_write = n, p.fail_write_error = EIO; }},
      {"short write", [](FaultPlan& p, int n) { p.short_write = n; }},
      {"failed flush", [](FaultPlan& p, int n) { p.fail_flush = n; }},
  };
  const std::string path = (dir_ / "db.rvk").string();
  const std::string table = path + "\\!ITEMS";
  for (const Kind& kind : kinds) {
    bool fault_fired = true;
    int failures = 0, points = 0;
    for (int n = 1; fault_fired; ++n, ++points) {
      SCOPED_TRACE(std::string(kind.what) + " at " + std::to_string(n));
      fs::remove(path);
      engine::write::EngineFileIoFactory() = [](engine::read::FileContext& c) {
        return std::make_unique<NoSyncIo>(c.fd());
      };
      {
        std::ostringstream out, err;
        ASSERT_EQ(rvk::Import(table, (dir_ / "first.csv").string(), (dir_ / "schema.json").string(), {}, out, err), 0)
            << err.str();
      }
      FaultPlan plan;
      kind.arm(plan, n);
      plan.shared = std::make_shared<engine::write::SharedCrash>();
      engine::write::EngineFileIoFactory() = [plan](engine::read::FileContext& c) {
        return std::make_unique<engine::write::FaultyFileIo>(std::make_unique<NoSyncIo>(c.fd()), plan);
      };
      std::ostringstream out, err;
      const int status = rvk::Import(table, (dir_ / "rows.csv").string(), "", {}, out, err);
      engine::write::EngineFileIoFactory() = [](engine::read::FileContext& c) {
        return std::make_unique<NoSyncIo>(c.fd());
      };
      fault_fired = (plan.fail_flush ? plan.shared->flushes : plan.shared->writes) >= n;

      const int said = StoredSaid(out.str());
      ASSERT_GE(said, 0) << out.str();
      std::ostringstream check_out, check_err;
      EXPECT_EQ(rvk::Check(path, {}, check_out, check_err), 0) << check_out.str() << check_err.str();
      EXPECT_EQ(PrefixRows(table), said) << out.str() << err.str();
      // Only a fault after a commit's point of no return goes unreported:
      // that commit is whole on disk.
      EXPECT_EQ(status == 0, said == kRows) << err.str();
      if (status != 0) {
        ++failures;
        EXPECT_NE(err.str().find("Writing the file failed ("), std::string::npos) << err.str();
        EXPECT_NE(err.str().find("; " + std::to_string(said) + " row"), std::string::npos) << err.str();
      }
    }
    std::printf("%s: %d fault points, %d imports failed\n", kind.what, points, failures);
    EXPECT_GT(failures, 3) << kind.what << ": the sweep should fail imports in several batches";
  }
}

std::string RvkPath() {
  char self[PATH_MAX] = {};
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "";
  return (fs::path(std::string(self, static_cast<std::size_t>(n))).parent_path().parent_path() / "tools/rvk/rvk")
      .string();
}

// The program itself on a file system that fills up during the import.
TEST_F(ImportOnFailingDisk, OnANearlyFullFileSystemTheProgramSaysWhatItStored) {
  const fs::path small = dir_ / "small";
  fs::create_directory(small);
  // In a mount namespace of this test's own (its children, the programs,
  // share it), so a test that dies leaves no mount behind.
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=768k") != 0)
    GTEST_SKIP() << "cannot mount a small file system here (" << std::strerror(errno) << "); the fault sweep covers it";
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{small};
  std::ofstream(dir_ / "rows.csv") << Csv(1000);
  const std::string rvk = RvkPath();
  ASSERT_TRUE(fs::exists(rvk)) << rvk;
  auto run = [&](const std::string& args, std::string* out, std::string* err) {
    const std::string cmd = "cd '" + dir_.string() + "' && '" + rvk + "' " + args + " >out.txt 2>err.txt";
    const int s = std::system(cmd.c_str());
    std::ifstream o(dir_ / "out.txt"), e(dir_ / "err.txt");
    std::stringstream so, se;
    so << o.rdbuf();
    se << e.rdbuf();
    *out = so.str();
    *err = se.str();
    return WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  };
  std::string out, err;
  ASSERT_EQ(run("import 'small/db.rvk\\!ITEMS' first.csv --schema schema.json", &out, &err), 0) << err;
  const int status = run("import 'small/db.rvk\\!ITEMS' rows.csv", &out, &err);
  EXPECT_NE(status, 0) << out;
  const int said = StoredSaid(out);
  EXPECT_GT(said, 0) << out << err;
  EXPECT_LT(said, 1000) << out;
  EXPECT_NE(err.find("No space left on device"), std::string::npos) << err;
  EXPECT_NE(err.find("; " + std::to_string(said) + " rows stored"), std::string::npos) << err;
  EXPECT_EQ(run("check small/db.rvk", &out, &err), 0) << out << err;
  EXPECT_EQ(PrefixRows((small / "db.rvk").string() + "\\!ITEMS"), said);
}

}  // namespace
