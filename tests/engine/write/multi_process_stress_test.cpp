// Four writer processes and two readers on one fully shared file, each a
// process of its own, for a bounded time. The writers use the modes
// programs use: single operations (ADD, PUT, DELETE, each committed at once),
// transactions (LOGOUT, ADDs, COMMIT), stream-mode batches ending in FLUSH
// (as an import does), and APPEND
// batches followed by LOCKfile, BUILDfile and UNLOCK (as a key build does).
// Every writer keeps the rows it was told were stored (its ids are its
// own) and writes them out at the end; every operation must succeed, each
// waiting for the others as the locks make it. Readers scan the data in
// record order and in the order of the unique key and check that every
// record is whole and every scan ordered. At the end the file must hold
// exactly the union of the acknowledged rows, read through both keys, and
// pass the whole-file check.
//
// MULTI_PROCESS_SECONDS sets the run time (default 2; the reliability run
// uses a longer one).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/entry/entry.h"
#include "engine/read/codes.h"
#include "engine/read/file_check.h"
#include "tests/engine/write/fixtures.h"
#include "tests/engine/write/record_fixture.h"

namespace engine::write {
namespace {

using namespace testing;
using Clock = std::chrono::steady_clock;

double RunSeconds() {
  const char* v = std::getenv("MULTI_PROCESS_SECONDS");
  const double s = v ? std::atof(v) : 2.0;
  return s > 0 ? s : 2.0;
}

// A row's name is a hash of its id and version followed by the version, so
// a reader can tell a whole record from one stitched from two versions.
std::string NameOf(std::int32_t id, std::uint32_t version) {
  std::uint32_t h = 2166136261u;
  for (std::uint32_t v : {static_cast<std::uint32_t>(id), version})
    for (int i = 0; i < 4; ++i) h = (h ^ ((v >> (8 * i)) & 0xFF)) * 16777619u;
  char text[16];
  std::snprintf(text, sizeof text, "%08x%04u", h, version % 10000);
  return text;
}
bool Whole(std::int32_t id, const std::string& name) {
  if (name.size() != 12) return false;
  const std::uint32_t version = static_cast<std::uint32_t>(std::atoi(name.c_str() + 8));
  return NameOf(id, version) == name;
}

enum Mode { kSingle, kStream, kBuild, kPutDelete };
const char* ModeName(int m) {
  static const char* names[] = {"single ADDs and transactions", "stream batches", "APPEND + BUILDfile",
                                "ADD/PUT/DELETE"};
  return names[m];
}

struct Figures {
  long operations = 0;
  long batches = 0;
  double longest_ms = 0;  // the longest single operation: a wait for another process's lock
};

// Runs one operation and times it; a non-zero result ends the worker.
struct Timed {
  ItemsTable& t;
  Figures& figures;
  int self;
  bool Run(int code, const char* what, std::int64_t number = 0, int key = -1) {
    const auto start = Clock::now();
    const int e = t.Op(code, number, key);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    figures.longest_ms = std::max(figures.longest_ms, ms);
    ++figures.operations;
    if (e != 0) std::fprintf(stderr, "writer %d: %s failed with %d\n", self, what, e);
    return e == 0;
  }
};

// One writer; the rows it was told were stored go to `out` (id, name).
int Writer(const std::string& name, int self, double seconds, const std::string& out) {
  ItemsTable t(name, false);
  Figures figures;
  Timed op{t, figures, self};
  if (!op.Run(read::kOpOpen, "OPEN", read::kAccessReadWrite | read::kDenyNone)) return 10;
  std::mt19937 random(static_cast<std::uint32_t>(::getpid()));
  std::map<std::int32_t, std::uint32_t> rows;  // acknowledged: id -> version
  std::int32_t next_id = (self + 1) * 1000000;
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    ++figures.batches;
    switch (self) {
      case kSingle: {
        if (figures.batches % 8 != 0) {
          t.Set(next_id, NameOf(next_id, 0));
          if (!op.Run(read::kOpAdd, "ADD")) return 11;
          rows[next_id++] = 0;
          break;
        }
        // Now and then a transaction: the rows count once COMMIT answers 0.
        const int n = 1 + static_cast<int>(random() % 50);
        std::map<std::int32_t, std::uint32_t> batch;
        if (!op.Run(read::kOpLogout, "LOGOUT")) return 24;
        for (int i = 0; i < n; ++i) {
          t.Set(next_id, NameOf(next_id, 0));
          if (!op.Run(read::kOpAdd, "ADD in a transaction")) return 25;
          batch[next_id++] = 0;
        }
        if (!op.Run(read::kOpCommit, "COMMIT")) return 26;
        rows.insert(batch.begin(), batch.end());
        break;
      }
      case kStream: {
        const int n = 1 + static_cast<int>(random() % 400);
        std::map<std::int32_t, std::uint32_t> batch;
        if (!op.Run(read::kOpStream, "STREAM")) return 12;
        for (int i = 0; i < n; ++i) {
          t.Set(next_id, NameOf(next_id, 0));
          if (!op.Run(read::kOpAdd, "ADD in a batch")) return 13;
          batch[next_id++] = 0;
        }
        if (!op.Run(read::kOpFlush, "FLUSH")) return 14;
        rows.insert(batch.begin(), batch.end());
        break;
      }
      case kBuild: {
        const int n = 1 + static_cast<int>(random() % 200);
        std::map<std::int32_t, std::uint32_t> batch;
        for (int i = 0; i < n; ++i) {
          t.Set(next_id, NameOf(next_id, 0));
          if (!op.Run(read::kOpAppend, "APPEND")) return 15;
          batch[next_id++] = 0;
        }
        if (!op.Run(read::kOpLockFile, "LOCKfile") || !op.Run(read::kOpBuildFile, "BUILDfile") ||
            !op.Run(read::kOpUnlock, "UNLOCK"))
          return 16;
        rows.insert(batch.begin(), batch.end());
        break;
      }
      case kPutDelete: {
        const unsigned what = random() % 4;
        if (rows.empty() || what < 2) {
          t.Set(next_id, NameOf(next_id, 0));
          if (!op.Run(read::kOpAdd, "ADD")) return 17;
          rows[next_id++] = 0;
          break;
        }
        auto it = rows.begin();
        std::advance(it, static_cast<long>(random() % rows.size()));
        t.Set(it->first, "");
        if (!op.Run(read::kOpGetFileKey, "GET by key", 0, 0)) return 18;
        if (!Whole(t.Id(), t.Name()) || t.Id() != it->first || t.Name() != NameOf(it->first, it->second)) {
          std::fprintf(stderr, "writer %d: row %d reads back as %s\n", self, it->first, t.Name().c_str());
          return 19;
        }
        if (what == 2) {
          t.Set(it->first, NameOf(it->first, it->second + 1));
          if (!op.Run(read::kOpPut, "PUT")) return 20;
          ++it->second;
        } else {
          if (!op.Run(read::kOpDelete, "DELETE")) return 21;
          rows.erase(it);
        }
        break;
      }
    }
  }
  if (!op.Run(read::kOpClose, "CLOSE")) return 22;
  std::ofstream file(out);
  file << figures.operations << " " << figures.batches << " " << figures.longest_ms << "\n";
  for (const auto& [id, version] : rows) file << id << " " << NameOf(id, version) << "\n";
  return file.good() ? 0 : 23;
}

// One reader: whole scans in record order and in key order, each checked.
int Reader(const std::string& name, int self, double seconds, const std::string& out) {
  ItemsTable t(name, false);
  if (t.Open(read::kAccessRead | read::kDenyNone) != 0) return 30;
  long scans = 0, records = 0;
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    const bool by_key = scans % 2 == 1;
    if ((by_key ? t.Op(read::kOpSetKey, 0, 0) : t.Op(read::kOpSetFile)) != 0) return 31;
    std::int32_t last = 0;
    int e = 0;
    while ((e = t.Op(read::kOpNext)) == 0) {
      ++records;
      if (!Whole(t.Id(), t.Name())) {
        std::fprintf(stderr, "reader %d: record %d is not whole (%s)\n", self, t.Id(), t.Name().c_str());
        return 32;
      }
      if (by_key && t.Id() <= last) {
        std::fprintf(stderr, "reader %d: key order broken at %d after %d\n", self, t.Id(), last);
        return 33;
      }
      last = t.Id();
    }
    if (e != read::kErrNotAvailable && e != read::kErrNotFound) {
      std::fprintf(stderr, "reader %d: NEXT failed with %d\n", self, e);
      return 34;
    }
    ++scans;
  }
  t.Close();
  std::ofstream(out) << scans << " " << records << "\n";
  return 0;
}

TEST(MultiProcess, MixedWritersAndReadersKeepEveryAcknowledgedRow) {
  TempDir dir;
  const std::string name = dir.File("stress.rvk") + "\\!ITEMS";
  const double seconds = RunSeconds();
  constexpr int kWriters = 4, kReaders = 2;
  // The processes are forked before this one opens anything, so none of
  // them inherits an open file.
  {
    ItemsTable t(name, false);
    ASSERT_EQ(t.Op(read::kOpCreate), 0);
  }
  std::vector<pid_t> children;
  for (int p = 0; p < kWriters + kReaders; ++p) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::alarm(static_cast<unsigned>(seconds) + 120);  // a deadlock fails the test instead of hanging it
      const std::string out = dir.File("out." + std::to_string(p));
      ::_exit(p < kWriters ? Writer(name, p, seconds, out) : Reader(name, p - kWriters, seconds, out));
    }
    children.push_back(child);
  }
  for (std::size_t p = 0; p < children.size(); ++p) {
    int status = 0;
    ASSERT_EQ(::waitpid(children[p], &status, 0), children[p]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "process " << p << " failed its checks or hung (status " << status << "; its message is on stderr)";
  }

  std::map<std::int32_t, std::string> expected;
  for (int p = 0; p < kWriters; ++p) {
    std::ifstream in(dir.File("out." + std::to_string(p)));
    long operations = 0, batches = 0;
    double longest = 0;
    in >> operations >> batches >> longest;
    std::int32_t id = 0;
    std::string row_name;
    long rows = 0;
    while (in >> id >> row_name) {
      expected[id] = row_name;
      ++rows;
    }
    std::printf("multi-process writer %d (%s): %ld operations in %ld rounds, %ld rows kept, longest operation %.1f ms\n",
                p, ModeName(p), operations, batches, rows, longest);
  }
  for (int p = 0; p < kReaders; ++p) {
    std::ifstream in(dir.File("out." + std::to_string(kWriters + p)));
    long scans = 0, records = 0;
    in >> scans >> records;
    std::printf("multi-process reader %d: %ld scans, %ld records read\n", p, scans, records);
  }

  read::CheckReport report;
  ASSERT_EQ(entry::CheckFile(dir.File("stress.rvk"), "", &report), 0);
  EXPECT_TRUE(report.ok()) << report.problems.front();
  for (int key : {0, 1}) {
    std::map<std::int32_t, std::string> found;
    for (const Row& r : ReadInOrder(name, key, false)) found[r.id] = r.name;
    EXPECT_EQ(found.size(), expected.size()) << "key " << key;
    EXPECT_TRUE(found == expected) << "key " << key << ": the file does not hold exactly the acknowledged rows";
  }
  std::printf("multi-process: %d writers, %d readers, %.1f s, %zu rows in the file\n", kWriters, kReaders, seconds,
              expected.size());
}

}  // namespace
}  // namespace engine::write
