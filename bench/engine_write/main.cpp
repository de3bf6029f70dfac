// Writes of an Items-shaped table (22-byte records, a unique key on
// customer, order and line, a duplicates key on product, order and line)
// against SQLite with the same cache budget and matching durability:
//   (a) ADD with both keys kept, in one transaction (LOGOUT ... COMMIT),
//       against INSERT into a table with both indexes in one transaction;
//   (b) APPEND in one transaction then BUILDfile, against INSERT into a
//       table without indexes then CREATE INDEX for both;
//   (c) the peak resident memory of BUILDfile over 10 x records.
// Every measured part runs in a child process of its own, so that its CPU
// time and peak memory (VmHWM) are its own.
//
//   bench_engine_write [records]   (default 1000000; (c) uses 10 x records)
// BENCH_SKIP_LARGE=1 leaves out (c); BENCH_ENGINE_ONLY=1 runs no SQLite
// side (for profiling the engine: no ratios are printed then);
// BENCH_SKIP_ADD=1 leaves out (a).
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "engine/read/codes.h"
#include "engine/read/file_object.h"
#include "engine/entry/entry.h"
#include "bench/support/bench_support.h"

namespace {

using engine::read::FileObject;

// The engine keeps at most 100 clean pages of at most 15104 bytes; SQLite
// gets the same budget. (Dirty pages of an open transaction stay in the
// engine's memory until its commit; the peak memory column shows them.)
constexpr int kCacheBudgetKiB = 100 * 15104 / 1024;

void DeclareItems(FileObject& f, const std::string& path) {
  f.declared_name = path + "\\!ITEMS";
  auto field = [&](std::uint8_t type, std::uint32_t offset, const char* label, std::uint32_t size) {
    engine::read::FieldDecl d;
    d.type = type;
    d.offset = offset;
    d.label = label;
    d.element_size = size;
    if (type == 10) d.places = 2;
    f.fields.push_back(d);
  };
  field(6, 0, "ITEM:CUSTNO", 4);
  field(6, 4, "ITEM:ORDERNO", 4);
  field(2, 8, "ITEM:LINENO", 2);
  field(2, 10, "ITEM:PRODCODE", 2);
  field(2, 12, "ITEM:QUANTITY", 2);
  field(10, 14, "ITEM:PRICE", 4);
  field(10, 18, "ITEM:TOTAL", 4);
  engine::read::KeyDecl asentered;
  asentered.label = "ITEM:ASENTERED";
  asentered.primary = true;
  asentered.components = {1, 2, 3};
  engine::read::KeyDecl byproduct;
  byproduct.label = "ITEM:BYPRODUCT";
  byproduct.duplicates = true;
  byproduct.components = {4, 2, 3};
  f.keys = {asentered, byproduct};
  f.record.assign(22, 0);
}

using bench::Timer;
using bench::Took;
Took Since(const Timer& t) { return t.Elapsed(); }
using bench::MakeItem;
using bench::StatusKiB;

// What a child reports back: up to two timed steps, its peak memory and
// an error text (empty when all went well).
struct Report {
  Took step[2];
  long peak_kib = 0;
  long start_kib = 0;
  char error[200] = {};
};

// The child's error text says what failed; a child that died says so here.
template <class F>
Report InChild(F body) {
  Report report;
  const bool ok = bench::InChild(
      [&](Report* r) {
        r->start_kib = StatusKiB("VmRSS:");
        body(r);
        r->peak_kib = StatusKiB("VmHWM:");
        return true;
      },
      &report);
  if (!ok) std::snprintf(report.error, sizeof report.error, "child process failed");
  return report;
}

// ---- the engine ----

bool Op(FileObject& f, int code, Report* r, const char* what, std::int64_t number = 0) {
  engine::read::OperationArgs args;
  args.number = number;
  engine::entry::Operation(code, f, args);
  if (f.errors.error == 0) return true;
  std::snprintf(r->error, sizeof r->error, "%s: error %d %s %s", what, f.errors.error,
                f.errors.file_error_code.c_str(), f.errors.file_error_message.c_str());
  return false;
}

constexpr int kOpenMode = engine::read::kAccessReadWrite | engine::read::kDenyWrite;

// Creates the table; with `append`, its records are appended in
// transactions of `batch` records (the keys then wait for a build).
bool EngineCreate(const std::string& path, FileObject& f, Report* r) {
  DeclareItems(f, path);
  return Op(f, engine::read::kOpCreate, r, "CREATE") && Op(f, engine::read::kOpOpen, r, "OPEN", kOpenMode);
}

bool EngineWrite(FileObject& f, std::uint32_t from, std::uint32_t to, int code, Report* r) {
  if (!Op(f, engine::read::kOpLogout, r, "LOGOUT")) return false;
  for (std::uint32_t i = from; i < to; ++i) {
    bench::FillItemImage(MakeItem(i), f.record.data());
    if (!Op(f, code, r, code == engine::read::kOpAdd ? "ADD" : "APPEND")) return false;
  }
  return Op(f, engine::read::kOpCommit, r, "COMMIT");
}

bool EngineCheckCount(FileObject& f, std::uint32_t n, Report* r) {
  engine::read::OperationArgs args;
  const auto count = engine::entry::Operation(engine::read::kOpRecordsFile, f, args);
  if (count == n) return true;
  std::snprintf(r->error, sizeof r->error, "the table holds %lld records, not %u", static_cast<long long>(count), n);
  return false;
}

void EngineAdd(const std::string& path, std::uint32_t n, Report* r) {
  FileObject f;
  if (!EngineCreate(path, f, r)) return;
  Timer t;
  if (!EngineWrite(f, 0, n, engine::read::kOpAdd, r)) return;
  r->step[0] = Since(t);
  EngineCheckCount(f, n, r);
  Op(f, engine::read::kOpClose, r, "CLOSE");
}

void EngineAppendBuild(const std::string& path, std::uint32_t n, Report* r) {
  FileObject f;
  if (!EngineCreate(path, f, r)) return;
  Timer t;
  if (!EngineWrite(f, 0, n, engine::read::kOpAppend, r)) return;
  r->step[0] = Since(t);
  t = Timer();
  if (!Op(f, engine::read::kOpBuildFile, r, "BUILDfile")) return;
  r->step[1] = Since(t);
  EngineCheckCount(f, n, r);
  Op(f, engine::read::kOpClose, r, "CLOSE");
}

// ---- SQLite ----

bool Sql(sqlite3* db, const char* text, Report* r) {
  char* message = nullptr;
  if (sqlite3_exec(db, text, nullptr, nullptr, &message) == SQLITE_OK) return true;
  std::snprintf(r->error, sizeof r->error, "sqlite: %s", message != nullptr ? message : "?");
  sqlite3_free(message);
  return false;
}

sqlite3* SqlOpen(const std::string& path, Report* r) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
    std::snprintf(r->error, sizeof r->error, "sqlite open failed");
    return nullptr;
  }
  const std::string settings = "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL; PRAGMA cache_size=-" +
                               std::to_string(kCacheBudgetKiB) +
                               "; CREATE TABLE items(custno INTEGER, orderno INTEGER, lineno INTEGER,"
                               " prodcode INTEGER, quantity INTEGER, price TEXT, total TEXT);";
  if (!Sql(db, settings.c_str(), r)) return nullptr;
  return db;
}

constexpr const char* kSqlIndexes =
    "CREATE UNIQUE INDEX asentered ON items(custno, orderno, lineno);"
    "CREATE INDEX byproduct ON items(prodcode, orderno, lineno);";

bool SqlInsert(sqlite3* db, std::uint32_t n, Report* r) {
  if (!Sql(db, "BEGIN;", r)) return false;
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO items(custno, orderno, lineno, prodcode, quantity, price, total)"
                         " VALUES(?,?,?,?,?,?,?)", -1, &insert, nullptr);
  for (std::uint32_t i = 0; i < n; ++i) {
    const bench::Item it = MakeItem(i);
    sqlite3_bind_int(insert, 1, it.custno);
    sqlite3_bind_int(insert, 2, it.orderno);
    sqlite3_bind_int(insert, 3, it.lineno);
    sqlite3_bind_int(insert, 4, it.prodcode);
    sqlite3_bind_int(insert, 5, it.quantity);
    char price[24], total[24];
    const long long cents = it.price_cents, sum = cents * it.quantity;
    std::snprintf(price, sizeof price, "%lld.%02lld", cents / 100, cents % 100);
    std::snprintf(total, sizeof total, "%lld.%02lld", sum / 100, sum % 100);
    sqlite3_bind_text(insert, 6, price, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 7, total, -1, SQLITE_TRANSIENT);
    if (sqlite3_step(insert) != SQLITE_DONE) {
      std::snprintf(r->error, sizeof r->error, "sqlite insert: %s", sqlite3_errmsg(db));
      sqlite3_finalize(insert);
      return false;
    }
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  return Sql(db, "COMMIT;", r);
}

void SqlAdd(const std::string& path, std::uint32_t n, Report* r) {
  sqlite3* db = SqlOpen(path, r);
  if (db == nullptr) return;
  if (Sql(db, kSqlIndexes, r)) {
    Timer t;
    if (SqlInsert(db, n, r)) r->step[0] = Since(t);
  }
  sqlite3_close(db);
}

void SqlAppendBuild(const std::string& path, std::uint32_t n, Report* r) {
  sqlite3* db = SqlOpen(path, r);
  if (db == nullptr) return;
  Timer t;
  if (SqlInsert(db, n, r)) {
    r->step[0] = Since(t);
    t = Timer();
    if (Sql(db, kSqlIndexes, r)) r->step[1] = Since(t);
  }
  sqlite3_close(db);
}

bool Failed(const char* what, const Report& r) {
  if (r.error[0] == '\0') return false;
  std::fprintf(stderr, "%s: %s\n", what, r.error);
  return true;
}

void Row(const std::string& what, Took e, Took s, const char* target) {
  std::printf("%-34s %9.2f %9.2f %7.2f   %9.2f %9.2f %7.2f   %s\n", what.c_str(), e.wall, s.wall, e.wall / s.wall,
              e.cpu, s.cpu, e.cpu / s.cpu, target);
}

Took Plus(Took a, Took b) { return Took{a.wall + b.wall, a.cpu + b.cpu}; }

}  // namespace

int main(int argc, char** argv) {
  const std::uint32_t n = argc > 1 ? static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 1000000;
  const std::uint32_t large = n * 10;
  char dir_template[] = "/tmp/bench_engine_write_XXXXXX";
  if (::mkdtemp(dir_template) == nullptr) return 1;
  const std::string dir = dir_template;
  auto clean = [&] {
    for (const char* name : {"/a.rvk", "/b.rvk", "/c.rvk", "/a.db", "/b.db", "/ravelock.tcf"})
      std::remove((dir + name).c_str());
  };

  std::printf("%u Items records (22 bytes; unique key on 3 fields, duplicates key on 3 fields)\n", n);
  std::printf("cache budget: %d KiB each (engine: 100 clean pages; SQLite cache_size=-%d)\n", kCacheBudgetKiB,
              kCacheBudgetKiB);
  std::printf("durability: both sync at commit - engine commit fdatasyncs (journal, activation, pages, reset);\n"
              "            SQLite synchronous=FULL with its default rollback journal (journal_mode=DELETE)\n");

  int failures = 0;
  const bool sqlite = std::getenv("BENCH_ENGINE_ONLY") == nullptr;
  const bool add = std::getenv("BENCH_SKIP_ADD") == nullptr;
  const Report ea = add ? InChild([&](Report* r) { EngineAdd(dir + "/a.rvk", n, r); }) : Report{};
  const Report sa = sqlite && add ? InChild([&](Report* r) { SqlAdd(dir + "/a.db", n, r); }) : Report{};
  failures += Failed("engine ADD", ea) + Failed("sqlite INSERT", sa);
  const Report eb = InChild([&](Report* r) { EngineAppendBuild(dir + "/b.rvk", n, r); });
  const Report sb = sqlite ? InChild([&](Report* r) { SqlAppendBuild(dir + "/b.db", n, r); }) : Report{};
  failures += Failed("engine APPEND+BUILDfile", eb) + Failed("sqlite INSERT+CREATE INDEX", sb);
  clean();

  std::printf("\n%-34s %9s %9s %7s   %9s %9s %7s   %s\n", "operation", "engine s", "sqlite s", "ratio", "eng cpu",
              "sql cpu", "ratio", "target");
  if (!sqlite) {
    std::printf("engine only: (a) ADD %.2f s (%.2f CPU); (b) APPEND %.2f s (%.2f CPU), BUILDfile %.2f s (%.2f CPU)\n",
                ea.step[0].wall, ea.step[0].cpu, eb.step[0].wall, eb.step[0].cpu, eb.step[1].wall, eb.step[1].cpu);
  } else if (!failures) {
    if (add) Row("(a) ADD, both keys, 1 transaction", ea.step[0], sa.step[0], "<= 2.0");
    Row("(b) APPEND | INSERT, no index", eb.step[0], sb.step[0], "");
    Row("(b) BUILDfile | CREATE INDEX x2", eb.step[1], sb.step[1], "");
    Row("(b) together", Plus(eb.step[0], eb.step[1]), Plus(sb.step[0], sb.step[1]), "<= 1.0");
    std::printf("(ratio = engine / sqlite, wall then CPU time)\n");
    std::printf("peak memory (VmHWM): (a) engine %ld MiB, sqlite %ld MiB; (b) engine %ld MiB, sqlite %ld MiB\n",
                ea.peak_kib / 1024, sa.peak_kib / 1024, eb.peak_kib / 1024, sb.peak_kib / 1024);
  }

  if (std::getenv("BENCH_SKIP_LARGE") == nullptr) {
    // (c): the file is made in one child (appends in transactions of 100000
    // records), the build measured in another.
    const std::string path = dir + "/c.rvk";
    const Report made = InChild([&](Report* r) {
      FileObject f;
      if (!EngineCreate(path, f, r)) return;
      Timer t;
      for (std::uint32_t from = 0; from < large; from += 100000)
        if (!EngineWrite(f, from, std::min(large, from + 100000), engine::read::kOpAppend, r)) return;
      r->step[0] = Since(t);
      Op(f, engine::read::kOpClose, r, "CLOSE");
    });
    if (!Failed("engine APPEND (large)", made)) {
      const Report built = InChild([&](Report* r) {
        FileObject f;
        DeclareItems(f, path);
        if (!Op(f, engine::read::kOpOpen, r, "OPEN", kOpenMode)) return;
        r->start_kib = StatusKiB("VmRSS:");
        Timer t;
        if (!Op(f, engine::read::kOpBuildFile, r, "BUILDfile")) return;
        r->step[0] = Since(t);
        EngineCheckCount(f, large, r);
        Op(f, engine::read::kOpClose, r, "CLOSE");
      });
      if (!Failed("engine BUILDfile (large)", built)) {
        std::printf("\n(c) BUILDfile of %u records: %.2f s wall, %.2f s CPU; peak memory %ld MiB (%ld MiB before"
                    " the build; target < 256 MiB)\n",
                    large, built.step[0].wall, built.step[0].cpu, built.peak_kib / 1024, built.start_kib / 1024);
        std::printf("    (made by APPEND in transactions of 100000: %.2f s wall, peak %ld MiB)\n", made.step[0].wall,
                    made.peak_kib / 1024);
      } else {
        ++failures;
      }
    } else {
      ++failures;
    }
  }
  clean();
  ::rmdir(dir.c_str());
  return failures == 0 ? 0 : 1;
}
