// Reads of an Items-shaped table (22-byte records, a unique key on
// customer, order and line, a duplicates key on product, order and line)
// against SQLite with the same cache budget: a full key-order scan, random
// fetches by key (GETfilekey) and by record number (GETfileptr).
//
//   bench_engine_read [records]   (default 1000000)
// The engine runs twice in one run, opened fully shared (0x40: every
// operation takes the reader byte lock and validates the header, to see other
// processes' commits) and deny-write (0x20: the header is read only when no
// valid copy is cached); BENCH_MODE=shared or deny runs one of them only.
// Every measured part runs BENCH_REPEAT times (default 3) on both sides and
// the best wall and CPU times count, so that a busy machine disturbs less.
// For the fully shared class it also prints what the locking protocol costs
// per operation: the reader byte's lock and unlock, and the header read.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/format/bulk_builder.h"
#include "engine/format/collation.h"
#include "engine/read/codes.h"
#include "engine/read/file_context.h"
#include "engine/entry/entry.h"
#include "bench/support/bench_support.h"

namespace {

using engine::format::Bytes;
using bench::Item;
using bench::MakeItem;

// The engine keeps at most 100 clean pages of at most 15104 bytes.
constexpr int kCacheBudgetKiB = 100 * 15104 / 1024;

Bytes ItemImage(const bench::Item& it) {
  Bytes r(bench::kItemRecordLength, 0);
  bench::FillItemImage(it, r.data());
  return r;
}

engine::format::TableDefinition ItemsDefinition() {
  engine::format::TableDefinition def;
  def.record_length = 22;
  auto field = [&](std::uint8_t type, std::uint16_t offset, const char* name, std::uint16_t size) {
    engine::format::FieldDef f;
    f.type = type;
    f.offset = offset;
    f.name = name;
    f.size = size;
    f.ordinal = static_cast<std::uint16_t>(def.fields.size());
    if (type == 10) {
      f.places = 2;
      f.decimal_size = 4;
    }
    def.fields.push_back(f);
  };
  field(6, 0, "ITEM:CUSTNO", 4);
  field(6, 4, "ITEM:ORDERNO", 4);
  field(2, 8, "ITEM:LINENO", 2);
  field(2, 10, "ITEM:PRODCODE", 2);
  field(2, 12, "ITEM:QUANTITY", 2);
  field(10, 14, "ITEM:PRICE", 4);
  field(10, 18, "ITEM:TOTAL", 4);
  engine::format::KeyDef asentered;
  asentered.label = "ITEM:ASENTERED";
  asentered.name = "";
  asentered.attributes = 0x16;
  asentered.components = {{0, 0}, {1, 0}, {2, 0}};
  engine::format::KeyDef byproduct;
  byproduct.label = "ITEM:BYPRODUCT";
  byproduct.name = "";
  byproduct.attributes = 0x07;
  byproduct.components = {{3, 0}, {1, 0}, {2, 0}};
  def.keys = {asentered, byproduct};
  return def;
}

using bench::Timer;
using bench::Took;
Took Since(const Timer& t) { return t.Elapsed(); }

// The best of the repeats: least wall and least CPU time.
void KeepBest(Took* best, Took t, bool first) {
  if (first || t.wall < best->wall) best->wall = t.wall;
  if (first || t.cpu < best->cpu) best->cpu = t.cpu;
}

int Repeats() {
  const char* r = std::getenv("BENCH_REPEAT");
  const int n = r != nullptr ? std::atoi(r) : 3;
  return n > 0 ? n : 1;
}

// Microseconds per round of `body`, over `rounds` rounds (CPU time).
template <class F>
double MicrosPerRound(int rounds, F body) {
  Timer timer;
  for (int i = 0; i < rounds; ++i) body();
  return Since(timer).cpu * 1e6 / rounds;
}

void Check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite %s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint32_t n = argc > 1 ? static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 1000000;
  const std::uint32_t lookups = std::min<std::uint32_t>(100000, n);
  char dir_template[] = "/tmp/bench_engine_read_XXXXXX";
  if (::mkdtemp(dir_template) == nullptr) return 1;
  const std::string dir = dir_template;
  const std::string rvk_path = dir + "/items.rvk", db_path = dir + "/items.db";

  // ---- build both files ----
  double t0 = bench::WallSeconds();
  std::vector<std::uint32_t> record_numbers;
  record_numbers.reserve(n);
  {
    engine::format::BulkBuilder builder;
    std::uint32_t table = 0;
    if (!engine::format::Ok(builder.AddTable("ITEMS", ItemsDefinition(), false,
                                             engine::format::DefaultCollation(), &table)))
      return 1;
    for (std::uint32_t i = 0; i < n; ++i) {
      std::uint32_t rec = 0;
      if (!engine::format::Ok(builder.AddRecord(table, ItemImage(MakeItem(i)), {}, &rec))) return 1;
      record_numbers.push_back(rec);
    }
    Bytes image;
    if (!engine::format::Ok(builder.Finish(&image))) return 1;
    FILE* f = std::fopen(rvk_path.c_str(), "wb");
    std::fwrite(image.data(), 1, image.size(), f);
    std::fclose(f);
  }
  std::printf("built %u records: table file in %.2f s\n", n, bench::WallSeconds() - t0);
  t0 = bench::WallSeconds();
  sqlite3* db = nullptr;
  sqlite3_open(db_path.c_str(), &db);
  Check(sqlite3_exec(db,
                     "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                     "CREATE TABLE items(custno INTEGER, orderno INTEGER, lineno INTEGER, prodcode INTEGER,"
                     " quantity INTEGER, price TEXT, total TEXT);"
                     "BEGIN;",
                     nullptr, nullptr, nullptr),
        db, "create");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO items(rowid, custno, orderno, lineno, prodcode, quantity, price, total)"
                         " VALUES(?,?,?,?,?,?,?,?)", -1, &insert, nullptr);
  for (std::uint32_t i = 0; i < n; ++i) {
    const Item it = MakeItem(i);
    sqlite3_bind_int64(insert, 1, record_numbers[i]);
    sqlite3_bind_int(insert, 2, it.custno);
    sqlite3_bind_int(insert, 3, it.orderno);
    sqlite3_bind_int(insert, 4, it.lineno);
    sqlite3_bind_int(insert, 5, it.prodcode);
    sqlite3_bind_int(insert, 6, it.quantity);
    const std::string price = std::to_string(it.price_cents / 100) + "." + std::to_string(it.price_cents % 100);
    sqlite3_bind_text(insert, 7, price.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 8, price.c_str(), -1, SQLITE_TRANSIENT);
    Check(sqlite3_step(insert), db, "insert");
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Check(sqlite3_exec(db,
                     "COMMIT; CREATE UNIQUE INDEX asentered ON items(custno, orderno, lineno);"
                     "CREATE INDEX byproduct ON items(prodcode, orderno, lineno);",
                     nullptr, nullptr, nullptr),
        db, "index");
  sqlite3_close(db);
  std::printf("built %u records: SQLite database in %.2f s\n", n, bench::WallSeconds() - t0);

  std::uint64_t checksum = 0;
  // Random choices shared by both sides.
  std::mt19937 random(42);
  std::vector<std::uint32_t> picks(lookups);
  for (auto& p : picks) p = random() % n;

  // ---- SQLite, read-only, with the engine's cache budget ----
  sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  const std::string cache = "PRAGMA cache_size=-" + std::to_string(kCacheBudgetKiB) + ";";
  sqlite3_exec(db, cache.c_str(), nullptr, nullptr, nullptr);
  const char* scan_sql =
      "SELECT custno, orderno, lineno, prodcode, quantity, price, total FROM items ORDER BY custno, orderno, lineno";
  // The fair equivalent walks the unique index in order (no sort step) and
  // fetches each row from the table, as the engine fetches each data record.
  {
    sqlite3_stmt* plan = nullptr;
    sqlite3_prepare_v2(db, (std::string("EXPLAIN QUERY PLAN ") + scan_sql).c_str(), -1, &plan, nullptr);
    while (sqlite3_step(plan) == SQLITE_ROW)
      std::printf("sqlite scan plan: %s\n", reinterpret_cast<const char*>(sqlite3_column_text(plan, 3)));
    sqlite3_finalize(plan);
  }
  sqlite3_stmt* scan = nullptr;
  sqlite3_prepare_v2(db, scan_sql, -1, &scan, nullptr);
  sqlite3_stmt* by_key = nullptr;
  sqlite3_prepare_v2(db, "SELECT custno, orderno, lineno, prodcode, quantity, price, total FROM items"
                         " WHERE custno=? AND orderno=? AND lineno=?", -1, &by_key, nullptr);
  sqlite3_stmt* by_rowid = nullptr;
  sqlite3_prepare_v2(db, "SELECT custno, orderno, lineno, prodcode, quantity, price, total FROM items WHERE rowid=?",
                     -1, &by_rowid, nullptr);
  Took sqlite_scan, sqlite_key, sqlite_ptr;
  auto sqlite_round = [&](bool first) {
    Timer timer;
    std::uint64_t count = 0;
    while (sqlite3_step(scan) == SQLITE_ROW) {
      ++count;
      checksum += static_cast<std::uint64_t>(sqlite3_column_int(scan, 4));
    }
    KeepBest(&sqlite_scan, Since(timer), first);
    sqlite3_reset(scan);
    if (count != n) {
      std::fprintf(stderr, "sqlite scan saw %llu records\n", static_cast<unsigned long long>(count));
      return false;
    }
    timer = Timer();
    for (std::uint32_t p : picks) {
      const Item it = MakeItem(p);
      sqlite3_bind_int(by_key, 1, it.custno);
      sqlite3_bind_int(by_key, 2, it.orderno);
      sqlite3_bind_int(by_key, 3, it.lineno);
      if (sqlite3_step(by_key) != SQLITE_ROW) return false;
      checksum += static_cast<std::uint64_t>(sqlite3_column_int(by_key, 4));
      sqlite3_reset(by_key);
    }
    KeepBest(&sqlite_key, Since(timer), first);
    timer = Timer();
    for (std::uint32_t p : picks) {
      sqlite3_bind_int64(by_rowid, 1, record_numbers[p]);
      if (sqlite3_step(by_rowid) != SQLITE_ROW) return false;
      checksum += static_cast<std::uint64_t>(sqlite3_column_int(by_rowid, 4));
      sqlite3_reset(by_rowid);
    }
    KeepBest(&sqlite_ptr, Since(timer), first);
    return true;
  };

  // ---- the engine, in both open modes ----
  // Fully shared (0x40): every operation takes the reader byte lock and
  // re-reads the header, so other processes' commits are seen. Deny-write
  // (0x20): the header is read only when no valid copy is cached.
  struct ModeRun {
    const char* name;
    int mode;
    Took scan, key, ptr;
    double lock_pair_us = 0, header_read_us = 0;
    bool header_mapped = false;
  };
  std::vector<ModeRun> runs;
  const char* only = std::getenv("BENCH_MODE");  // "shared" or "deny": one mode only (for profiling)
  if (only == nullptr || std::strcmp(only, "shared") == 0)
    runs.push_back({"fully shared 0x40", 0x40, {}, {}, {}, 0, 0, false});
  if (only == nullptr || std::strcmp(only, "deny") == 0)
    runs.push_back({"deny-write 0x20", 0x20, {}, {}, {}, 0, 0, false});
  // One round of a mode: open (one mode at a time: a second open of the file
  // in this process would merge the modes), the three reads, close.
  auto engine_round = [&](ModeRun& run, bool first) {
    engine::entry::TableReader reader;
    if (reader.Open(rvk_path + "\\!ITEMS", "", "", run.mode) != 0) {
      std::fprintf(stderr, "open failed: %d\n", reader.error());
      return false;
    }
    Timer timer;
    std::uint64_t count = 0;
    reader.SetOrder(0);
    for (int e = reader.First(); e == 0; e = reader.Next()) {  // SETkey, then NEXT to the end
      ++count;
      checksum += reader.record()[12];
    }
    KeepBest(&run.scan, Since(timer), first);
    if (count != n) {
      std::fprintf(stderr, "engine scan saw %llu records\n", static_cast<unsigned long long>(count));
      return false;
    }
    timer = Timer();
    for (std::uint32_t p : picks) {
      const Item it = MakeItem(p);
      std::memcpy(reader.file().record.data(), &it.custno, 4);
      std::memcpy(reader.file().record.data() + 4, &it.orderno, 4);
      std::memcpy(reader.file().record.data() + 8, &it.lineno, 2);
      engine::read::OperationArgs args;
      args.key = 0;
      engine::entry::Operation(engine::read::kOpGetFileKey, reader.file(), args);
      if (reader.error() != 0) return false;
      checksum += reader.record()[12];
    }
    KeepBest(&run.key, Since(timer), first);
    timer = Timer();
    for (std::uint32_t p : picks) {
      if (reader.GetByPointer(record_numbers[p]) != 0) return false;
      checksum += reader.record()[12];
    }
    KeepBest(&run.ptr, Since(timer), first);
    if (run.mode == 0x40 && first) {
      // The protocol's two steps alone, as the engine takes them between
      // operations: the reader byte's lock and unlock, and the header read.
      engine::read::FileContext& context = *reader.file().state->file;
      constexpr int kRounds = 200000;
      run.lock_pair_us = MicrosPerRound(kRounds, [&] {
        context.locks().LockHeader();
        context.locks().UnlockHeader();
      });
      std::uint8_t header[engine::format::kHeaderSize];
      run.header_read_us = MicrosPerRound(kRounds, [&] {
        if (context.ReadHeaderBytes(header) != sizeof header) std::exit(1);
        checksum += header[24];
      });
      run.header_mapped = context.header_mapped();
    }
    reader.Close();
    return true;
  };

  // The rounds alternate between the two sides, so that a change in the
  // machine's load falls on both.
  for (int rep = 0, repeats = Repeats(); rep < repeats; ++rep) {
    for (ModeRun& run : runs)
      if (!engine_round(run, rep == 0)) return 1;
    if (!sqlite_round(rep == 0)) return 1;
  }
  sqlite3_finalize(scan);
  sqlite3_finalize(by_key);
  sqlite3_finalize(by_rowid);
  sqlite3_close(db);

  std::printf("cache budget: %d KiB each (engine: 100 clean pages)\n", kCacheBudgetKiB);
  std::printf("%-34s %10s %10s %8s   %10s %10s %8s\n", "operation", "engine s", "sqlite s", "ratio", "engine cpu",
              "sqlite cpu", "ratio");
  auto row = [](const char* what, Took e, Took s) {
    std::printf("%-34s %10.3f %10.3f %8.2f   %10.3f %10.3f %8.2f\n", what, e.wall, s.wall, e.wall / s.wall, e.cpu,
                s.cpu, e.cpu / s.cpu);
  };
  for (const ModeRun& run : runs) {
    std::printf("engine opened %s:\n", run.name);
    row(("  key-order scan of " + std::to_string(n)).c_str(), run.scan, sqlite_scan);
    row(("  " + std::to_string(lookups) + " random GETfilekey").c_str(), run.key, sqlite_key);
    row(("  " + std::to_string(lookups) + " random GETfileptr").c_str(), run.ptr, sqlite_ptr);
    if (run.mode == 0x40) {
      const double sqlite_row_us = sqlite_scan.cpu * 1e6 / n;
      std::printf("  per operation in the fully shared class: reader lock pair %.3f us, header read %.3f us (%s);"
                  " sqlite's whole scan %.3f us per row\n",
                  run.lock_pair_us, run.header_read_us, run.header_mapped ? "mapped" : "pread", sqlite_row_us);
      std::printf("  the protocol alone, per row of the scan: %.2f x sqlite's whole cost\n",
                  (run.lock_pair_us + run.header_read_us) / sqlite_row_us);
    }
  }
  std::printf("(best of %d runs each)\n", Repeats());
  std::printf("(ratio = engine / sqlite, wall then CPU time; checksum %llu)\n", static_cast<unsigned long long>(checksum));
  std::remove(rvk_path.c_str());
  std::remove(db_path.c_str());
  ::rmdir(dir.c_str());
  return 0;
}
