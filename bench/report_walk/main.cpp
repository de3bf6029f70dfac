// bench_report_walk: the order report's whole walk (levels, totals, rollups,
// sorted items) with a null renderer, against SQLite computing the same
// per-customer and grand figures with SQL over the same data.
//
//   bench_report_walk [--customers N] [--small N] [--seed S] [--data-root DIR]
//
// Demo databases of --small (default 10,000) and --customers (default
// 100,000) customers are made under DIR (default /tmp/fnreport-bench-data)
// and reused by later runs. Each walk runs in a forked child, which reports
// its time and peak resident memory (VmHWM): the walk holds one order's items
// at a time, so the peak should not grow with the database. The large
// database is then loaded into SQLite (not timed) and the SQL is timed. The
// walk's figures are checked against the SQL's: every customer through an
// order-independent checksum, the grand totals one by one.
//
// Where the walk's time goes: the engine operations it issued, per table and
// kind and per record; what each kind costs alone; and a third walk over the
// small database with one operation in 16 timed, which tells the engine's
// share of the walk as it runs inside it.
//
// The same walk through a PostgreSQL server on this machine: both databases
// are copied to it with rvk copy (not timed) and walked in forked children
// as above: records per second against the table files and SQLite, and the
// report process's peak memory at both sizes (the server source holds one
// batch of rows per table, so it should stay flat too). A private server is
// started in a temporary directory, or --server CONNECTION names one (its
// databases fnreport_bench_N are replaced).
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/demo_database.h"
#include "app/dictionary.h"
#include "bench/support/demo_data.h"
#include "app/order_report.h"
#include "engine/entry/entry.h"
#include "engine/read/codes.h"
#include "platform/ui/window_memory.h"
#include "platform/files/postgres_connection.h"
#include "tests/support/postgres_server.h"
#include "tools/rvk/copy_commands.h"

namespace {

// The figures compared, amounts in cents.
struct Grand {
  long long customers = 0, ordering = 0, orders = 0, items = 0, item_total = 0, order_total = 0, largest = 0;
};
struct Walk {
  int response = 0;
  long long records = 0;
  double wall = 0, cpu = 0;
  long hwm_kb = 0, start_rss_kb = 0;
  unsigned long long checksum = 0;
  long long customers_checked = 0;
  Grand grand;
  // Records taken per level (customers, phones, orders, items) and the
  // engine operations issued per table.
  long long taken[4] = {};
  std::array<platform::OperationCounts, app::kTableCount> operations{};
};

long long Cents(double v) { return std::llround(v * 100); }

// Order-independent: a sum of a mixed hash per customer.
unsigned long long Mix(long long custno, long long orders, long long items, long long volume, long long largest) {
  unsigned long long h = 1469598103934665603ull;
  for (long long v : {custno, orders, items, volume, largest}) {
    h ^= static_cast<unsigned long long>(v);
    h *= 1099511628211ull;
    h ^= h >> 29;
  }
  return h;
}

double Now() { return bench::WallSeconds(); }

// Open modes of the walk's tables: as the report opens them (read-only,
// fully shared), and read-only deny-write, where the locking protocol takes
// no lock per operation and reads the header only when no valid copy is
// cached.
constexpr int kFullyShared = 0x40;
constexpr int kDenyWrite = 0x20;
using bench::CpuSeconds;

// The null renderer: prints nothing, reads the report's own totals off the
// bound variables when the footers print.
class FigureTarget : public platform::ReportTarget {
 public:
  explicit FigureTarget(Walk* walk) : walk_(walk) {}
  void Bind(const std::vector<platform::VarRef>& v) { v_ = v; }
  int Open() override { return 0; }
  int Finish() override { return 0; }
  void Close() override {}
  int32_t PageCount() const override { return 0; }
  int PrintBand(int32_t band) override {
    switch (band) {
      case app::kBandDetail: ++walk_->taken[0]; ++walk_->records; break;
      case app::kBandPhone: ++walk_->taken[1]; ++walk_->records; break;
      case app::kBandOrder: ++walk_->taken[2]; ++walk_->records; break;
      case app::kBandItem: ++walk_->taken[3]; ++walk_->records; break;
      case app::kBandItemFooter:
        item_total_ += Cents(v_[31].GetReal());  // ITEMSUM
        break;
      case app::kBandOrderFooter: {
        const long long orders = std::llround(v_[22].GetReal());  // ORDERCOUNT
        const long long items = std::llround(v_[25].GetReal() * static_cast<double>(orders));  // ITEMSPERORDER
        walk_->checksum += Mix(std::llround(v_[0].GetReal()), orders, items, Cents(v_[23].GetReal()),
                               Cents(v_[24].GetReal()));
        ++walk_->customers_checked;
        items_ += items;
        break;
      }
      case app::kBandCustomerFooter: {
        Grand& g = walk_->grand;
        g.customers = std::llround(v_[8].GetReal());            // CUSTOMERCOUNT
        g.ordering = std::llround(v_[7].GetReal());             // TOTALCOUNTORDERINGCUSTOMERS
        g.orders = std::llround(v_[15].GetReal());              // OVERALLORDERCOUNT
        g.items = std::llround(v_[14].GetReal() * static_cast<double>(g.orders));  // OVERALLITEMSPERORDER
        g.order_total = Cents(v_[11].GetReal());                // OVERALLORDERTOTAL (DECIMAL(7,2))
        g.largest = Cents(v_[10].GetReal());                    // LARGESTOVERALLITEM
        g.item_total = item_total_;
        break;
      }
      default:
        break;
    }
    return 0;
  }

 private:
  Walk* walk_;
  std::vector<platform::VarRef> v_;
  long long item_total_ = 0, items_ = 0;
};

// Runs the walk over `data` in a forked child; the child's figures come back
// through a pipe.
bool WalkInChild(const std::string& data, Walk* out, int sample_operation_times = 0, int open_mode = kFullyShared,
                 bool leases = true) {
  *out = Walk{};
  const bool ok = bench::InChild(
      [&](Walk* w) {
        if (!leases) engine::read::SetReaderLeaseMilliseconds(0);
        w->start_rss_kb = bench::StatusKiB("VmRSS:");
        FigureTarget target(w);
        platform::MemoryWindow window;
        platform::RecordingPresenter presenter;
        app::RunOptions options;
        options.bind = [&](const std::vector<platform::VarRef>& v) { target.Bind(v); };
        options.operations = &w->operations;
        options.sample_operation_times = sample_operation_times;
        options.open_mode = open_mode;
        const bench::Timer t;
        w->response = app::RunOrderReport(data, &target, &window, &presenter, options);
        const bench::Took took = t.Elapsed();
        w->wall = took.wall;
        w->cpu = took.cpu;
        w->hwm_kb = bench::StatusKiB("VmHWM:");
        for (const auto& m : presenter.shown)
          std::fprintf(stderr, "walk message: %s: %s\n", m.title.c_str(), m.text.c_str());
        return true;
      },
      out);
  return ok;
}

using bench::PrepareDemoData;

// A writer process beside a walk: it rewrites the first item unchanged
// (HOLDfile, GETfileptr, PUT: a real commit that leaves every figure as it
// was) every few milliseconds until told to stop, and reports its longest
// wait and its commit count.
struct WriterWait {
  double longest_ms = 0;
  long long commits = 0;
};

bool WalkBesideWriter(const std::string& data, Walk* walk, WriterWait* writer) {
  *writer = WriterWait{};
  int stop[2], result[2];
  if (::pipe(stop) != 0) return false;
  if (::pipe(result) != 0) return false;
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    ::close(stop[1]);
    ::close(result[0]);
    WriterWait r;
    platform::ErrorManager errors;
    app::Dictionary d(data, &errors);
    // A data folder of table files: the dictionary's sources are the engine's.
    auto* items = dynamic_cast<platform::EngineSource*>(&d.Source(app::kItems));
    if (items == nullptr) ::_exit(1);
    bool ok = items->Open(engine::read::kAccessReadWrite | engine::read::kDenyNone) == 0 &&
              items->SetPrefix(0, 0) == 0 && items->Next() == 0;
    engine::read::FileObject& f = items->File();
    const std::int64_t pointer = ok ? engine::entry::Operation(engine::read::kOpPointerFile, f) : 0;
    ::fcntl(stop[0], F_SETFL, O_NONBLOCK);
    char c = 0;
    while (ok && ::read(stop[0], &c, 1) < 0) {
      const double start = Now();
      engine::read::OperationArgs a;
      a.number = pointer;
      engine::entry::Operation(engine::read::kOpHoldFile, f);
      engine::entry::Operation(engine::read::kOpGetFilePtr, f, a);
      if (f.errors.error == 0) engine::entry::Operation(engine::read::kOpPut, f);
      if (f.errors.error != 0) ok = false;
      r.longest_ms = std::max(r.longest_ms, (Now() - start) * 1e3);
      ++r.commits;
      ::usleep(5000);
    }
    items->Close();
    ok = ok && ::write(result[1], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
    ::_exit(ok ? 0 : 1);
  }
  ::close(stop[0]);
  ::close(result[1]);
  const bool walked = WalkInChild(data, walk);
  ::close(stop[1]);  // the writer's read sees the end
  const bool got = ::read(result[0], writer, sizeof *writer) == static_cast<ssize_t>(sizeof *writer);
  ::close(result[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return walked && got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// What single engine operations cost through the same file layer the walk
// uses (tables opened as the walk opens them, quick scan on), each kind
// repeated on its own: NEXT over the items in key order, GET of products by
// code, SET at the end of a customer's orders with the PREVIOUS that reads
// the last one, and a SET at the start alone. CPU microseconds per operation.
struct OperationCost {
  double next = 0, get = 0, set = 0, set_previous = 0;
};

bool MeasureOperationCosts(const std::string& data, int customers, OperationCost* out) {
  *out = OperationCost{};
  return bench::InChild(
      [&](OperationCost* c) {
        platform::ErrorManager errors;
        app::Dictionary d(data, &errors);
        for (app::TableId t : {app::kItems, app::kProduct, app::kOrders}) {
          if (d.Source(t).Open() != 0) return false;
          d.Source(t).Send("QUICKSCAN=on");
        }
        auto per_op = [](auto&& body, long long n) {
          const bench::Timer t;
          const long long done = body(n);
          return done > 0 ? t.Elapsed().cpu * 1e6 / static_cast<double>(done) : 0.0;
        };
        platform::TableSource& items = d.Source(app::kItems);
        c->next = per_op(
            [&](long long n) {
              long long k = 0;
              if (items.SetPrefix(0, 0) != 0) return k;
              while (k < n && items.Next() == 0) ++k;
              return k;
            },
            300000);
        platform::TableSource& products = d.Source(app::kProduct);
        const int by_code = products.FindKey("PROD:BYCODE");
        c->get = per_op(
            [&](long long n) {
              long long k = 0;
              for (; k < n; ++k) {
                products.Field("PROD:PRODCODE").SetReal(static_cast<double>(1 + k % 200));  // the demo's product codes
                products.Get(by_code);
              }
              return k;
            },
            100000);
        platform::TableSource& orders = d.Source(app::kOrders);
        const int by_customer = orders.FindKey("ORD:BYCUSTOMER");
        const platform::VarRef custno = orders.Field("ORD:CUSTNO");
        c->set_previous = per_op(
            [&](long long n) {
              long long k = 0;
              for (; k < n; ++k) {
                custno.SetReal(static_cast<double>(1 + (k * 7919) % customers));
                if (orders.SetPrefixEnd(by_customer, 1) != 0) break;
                orders.Previous();
              }
              return k;
            },
            20000);
        c->set = per_op(
            [&](long long n) {
              long long k = 0;
              for (; k < n; ++k) {
                custno.SetReal(static_cast<double>(1 + (k * 7919) % customers));
                if (orders.SetPrefix(by_customer, 1) != 0) break;
              }
              return k;
            },
            50000);
        return true;
      },
      out);
}

// What the clock itself adds to each timed span (two back-to-back reads).
double ThreadClockSpan() {
  auto now = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  };
  constexpr int kReads = 200000;
  double sum = 0;
  for (int i = 0; i < kReads; ++i) {
    const double a = now();
    sum += now() - a;
  }
  return sum / kReads;
}

// A walk with one engine operation in `every` timed: the engine's share of
// the walk as it runs inside it (page cache shared by six tables and all).
void PrintSampledShare(const std::string& data, int customers, int every) {
  Walk w;
  if (!WalkInChild(data, &w, every) || w.response != 1) {
    std::fprintf(stderr, "bench_report_walk: the sampled walk did not complete\n");
    return;
  }
  platform::OperationCounts all;
  for (const platform::OperationCounts& t : w.operations) all += t;
  if (all.timed == 0) return;
  const double span = ThreadClockSpan();
  const double per_op = std::max(0.0, all.timed_seconds / static_cast<double>(all.timed) - span);
  const double engine = per_op * static_cast<double>(all.Total());
  // The walk's own time, without the engine and without the timing itself.
  const double own = w.cpu - all.timed_seconds - (static_cast<double>(all.Total() - all.timed)) * per_op;
  if (own <= 0) {
    // The clock reads around the timed operations disturb the walk more
    // than they measure (a loaded machine, a slow thread clock): no figure.
    std::printf("inside the walk (%d customers, 1 operation in %d timed): not measurable here (the timed "
                "operations took %.2f us each with a clock span of %.2f us, more than the walk leaves them)\n",
                customers, every, all.timed_seconds / static_cast<double>(all.timed) * 1e6, span * 1e6);
    return;
  }
  std::printf("inside the walk (%d customers, 1 operation in %d timed, clock span %.2f us taken off): engine "
              "operations %.2f us each, %.2f s = %.0f%% of the walk; the walk's own work %.2f us per record\n",
              customers, every, span * 1e6, per_op * 1e6, engine, 100.0 * engine / (engine + own),
              own * 1e6 / static_cast<double>(w.records));
}

// The walk's engine operations at the single costs measured above: how much
// of the walk's CPU time the per-operation path explains.
void PrintOperationShare(const Walk& w, const OperationCost& c) {
  platform::OperationCounts all;
  for (const platform::OperationCounts& t : w.operations) all += t;
  // Each PREVIOUS follows a SET at the end of a range; the other SETs go alone.
  const long long set_alone = all.set - all.previous;
  const double seconds =
      (all.next * c.next + all.get * c.get + all.previous * c.set_previous + set_alone * c.set) / 1e6;
  std::printf("engine operation costs alone (CPU us): NEXT %.2f, GET %.2f, SET+PREVIOUS %.2f, SET %.2f\n", c.next,
              c.get, c.set_previous, c.set);
  std::printf("engine operations at those costs: %.2f s of the walk's %.2f s CPU (%.0f%%); inside the walk they "
              "cost more (see the sampled figure)\n",
              seconds, w.cpu, 100.0 * seconds / w.cpu);
}

// Where the walk's engine operations go: per table and kind, and per record
// taken of the level that reads the table (joined tables are fetched once
// per record of the level that joins them: State per customer, Product per
// item).
void PrintOperations(const Walk& w) {
  struct Row {
    const char* table;
    app::TableId id;
    const char* per;
    long long records;
  };
  const Row rows[] = {{"Customer", app::kCustomer, "customer", w.taken[0]},
                      {"STATE", app::kState, "customer", w.taken[0]},
                      {"PHONES", app::kPhones, "phone", w.taken[1]},
                      {"ORDERS", app::kOrders, "order", w.taken[2]},
                      {"ITEMS", app::kItems, "item", w.taken[3]},
                      {"PRODUCT", app::kProduct, "item", w.taken[3]}};
  platform::OperationCounts all;
  for (const Row& r : rows) {
    const platform::OperationCounts& c = w.operations[static_cast<size_t>(r.id)];
    all += c;
    const double n = r.records > 0 ? static_cast<double>(r.records) : 1.0;
    std::printf("  %-8s SET %9lld  NEXT %9lld  PREVIOUS %8lld  GET %9lld  = %.2f per %s; pages read %lld\n", r.table,
                c.set, c.next, c.previous, c.get, c.Total() / n, r.per, c.page_reads);
  }
  std::printf("engine operations: %lld for %lld records, per record %.2f (SET %lld, NEXT %lld, PREVIOUS %lld, "
              "GET %lld)\n",
              all.Total(), w.records, static_cast<double>(all.Total()) / static_cast<double>(w.records), all.set,
              all.next, all.previous, all.get);
}

// What one lock and unlock of a reader byte costs on this machine, on the
// walk's own item file, measured the way the engine takes it (an open file
// description lock, a read lock of one byte in the lock area beyond 2 GB).
// CPU microseconds per pair.
double MeasureLockPair(const std::string& data) {
  const int fd = ::open((data + "/ITEMS.RVK").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  auto lock = [fd](short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(0x80000000ll + 17);
    fl.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
  };
  constexpr long kPairs = 400000;
  long done = 0;
  const bench::Timer t;
  for (; done < kPairs; ++done) {
    if (!lock(F_RDLCK) || !lock(F_UNLCK)) break;
  }
  const double cpu = t.Elapsed().cpu;
  ::close(fd);
  return done == kPairs ? cpu * 1e6 / static_cast<double>(done) : 0;
}

platform::OperationCounts AllOperations(const Walk& w) {
  platform::OperationCounts all;
  for (const platform::OperationCounts& t : w.operations) all += t;
  return all;
}

// What the walk cost its files outside the page caches.
void PrintFileCosts(const char* what, const Walk& w) {
  const platform::OperationCounts all = AllOperations(w);
  std::printf("%s: %lld header locks (%.2f per record), %lld headers and %lld pages read from the files "
              "(%.3f pages per record)\n",
              what, all.header_locks, static_cast<double>(all.header_locks) / static_cast<double>(w.records),
              all.header_reads, all.page_reads, static_cast<double>(all.page_reads) / static_cast<double>(w.records));
}

// ---- SQLite ----

bool Exec(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  std::fprintf(stderr, "sqlite: %s\n", message != nullptr ? message : "?");
  sqlite3_free(message);
  return false;
}

long long TextCents(const std::string& text) { return std::llround(std::strtod(text.c_str(), nullptr) * 100); }

// Copies the tables the figures come from into SQLite, clustered on the same
// keys the walk reads by.
bool Load(const std::string& data, sqlite3* db) {
  if (!Exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                "CREATE TABLE customer(custno INTEGER PRIMARY KEY, name TEXT);"
                "CREATE TABLE orders(custno INTEGER, orderno INTEGER, PRIMARY KEY(custno, orderno)) WITHOUT ROWID;"
                "CREATE TABLE items(custno INTEGER, orderno INTEGER, lineno INTEGER, quantity INTEGER,"
                " price INTEGER, total INTEGER, PRIMARY KEY(custno, orderno, lineno)) WITHOUT ROWID;"
                "BEGIN;"))
    return false;
  struct Table {
    const char* file;
    const char* insert;
    std::vector<const char*> fields;
    std::vector<bool> cents;
  };
  const Table tables[] = {
      {"Customer", "INSERT INTO customer VALUES(?,?)", {"CUST:CUSTNO", "CUST:NAME"}, {false, false}},
      {"ORDERS", "INSERT INTO orders VALUES(?,?)", {"ORD:CUSTNO", "ORD:ORDERNO"}, {false, false}},
      {"ITEMS", "INSERT INTO items VALUES(?,?,?,?,?,?)",
       {"ITEM:CUSTNO", "ITEM:ORDERNO", "ITEM:LINENO", "ITEM:QUANTITY", "ITEM:PRICE", "ITEM:TOTAL"},
       {false, false, false, false, true, true}},
  };
  for (const Table& t : tables) {
    engine::entry::TableReader reader;
    if (reader.Open(data + "/" + t.file) != 0) {
      std::fprintf(stderr, "cannot open %s (error %d)\n", t.file, reader.error());
      return false;
    }
    std::vector<int> index;
    for (const char* f : t.fields) index.push_back(reader.FindField(f));
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, t.insert, -1, &insert, nullptr);
    for (int e = reader.First(); e == 0; e = reader.Next()) {
      for (size_t i = 0; i < index.size(); ++i) {
        const std::string text = reader.Field(static_cast<size_t>(index[i])).text;
        if (t.fields[i] == std::string("CUST:NAME"))
          sqlite3_bind_text(insert, static_cast<int>(i) + 1, text.c_str(), -1, SQLITE_TRANSIENT);
        else
          sqlite3_bind_int64(insert, static_cast<int>(i) + 1, t.cents[i] ? TextCents(text) : std::atoll(text.c_str()));
      }
      if (sqlite3_step(insert) != SQLITE_DONE) {
        std::fprintf(stderr, "sqlite insert: %s\n", sqlite3_errmsg(db));
        return false;
      }
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
  }
  return Exec(db, "COMMIT; ANALYZE;");
}

// The report's figures in SQL. Per customer: orders, items, the order
// volume and the largest extended price; grand: customers, ordering customers, orders,
// items, the item total and the largest extended price.
const char* kPerCustomer =
    "WITH o AS (SELECT o.custno AS custno, count(i.lineno) AS items, coalesce(sum(i.total), 0) AS itemsum,"
    "                  coalesce(max(i.quantity * i.price), 0) AS largest"
    "           FROM orders o LEFT JOIN items i ON i.custno = o.custno AND i.orderno = o.orderno"
    "           GROUP BY o.custno, o.orderno)"
    " SELECT c.custno, count(o.custno), coalesce(sum(o.items), 0), coalesce(sum(o.itemsum), 0),"
    "        coalesce(max(o.largest), 0)"
    " FROM customer c LEFT JOIN o ON o.custno = c.custno GROUP BY c.custno";
const char* kGrand =
    "SELECT (SELECT count(*) FROM customer), (SELECT count(DISTINCT custno) FROM orders),"
    " (SELECT count(*) FROM orders), (SELECT count(*) FROM items), (SELECT coalesce(sum(total), 0) FROM items),"
    " (SELECT coalesce(max(quantity * price), 0) FROM items)";

bool Query(sqlite3* db, Walk* sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, kPerCustomer, -1, &st, nullptr) != SQLITE_OK) return false;
  long long volume_sum = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    const long long volume = sqlite3_column_int64(st, 3);
    sql->checksum += Mix(sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1), sqlite3_column_int64(st, 2),
                         volume, sqlite3_column_int64(st, 4));
    ++sql->customers_checked;
    volume_sum += volume;
  }
  sqlite3_finalize(st);
  if (sqlite3_prepare_v2(db, kGrand, -1, &st, nullptr) != SQLITE_OK || sqlite3_step(st) != SQLITE_ROW) return false;
  Grand& g = sql->grand;
  g.customers = sqlite3_column_int64(st, 0);
  g.ordering = sqlite3_column_int64(st, 1);
  g.orders = sqlite3_column_int64(st, 2);
  g.items = sqlite3_column_int64(st, 3);
  g.item_total = sqlite3_column_int64(st, 4);
  g.largest = sqlite3_column_int64(st, 5);
  g.order_total = volume_sum;
  sqlite3_finalize(st);
  return true;
}

// Copies a demo database to database `db` of the server; its connection
// string, or "" (the failure told on stderr).
std::string CopyToServer(const std::string& data, const std::string& location, int customers) {
  const std::string db = "fnreport_bench_" + std::to_string(customers);
  platform::ServerConnection admin(location);
  if (!admin.Connect() || !admin.Execute("DROP DATABASE IF EXISTS " + db) || !admin.Execute("CREATE DATABASE " + db)) {
    std::fprintf(stderr, "bench_report_walk: server %s: %s\n", admin.DisplayName().c_str(), admin.Error().c_str());
    return "";
  }
  const std::string target = platform::ServerConnection::WithDatabase(location, db);
  std::ostringstream out, err;
  rvk::Options o;
  o.progress = 0;
  const double start = Now();
  if (rvk::Copy(data, target, {}, o, out, err) != 0) {
    std::fprintf(stderr, "%s", err.str().c_str());
    return "";
  }
  std::printf("server: %d customers copied in %.2f s (not timed)\n", customers, Now() - start);
  return target;
}

bool Compare(const Walk& walk, const Walk& sql) {
  struct Row {
    const char* name;
    long long a, b;
  };
  const Row rows[] = {
      {"customers (checksum of orders, items, volume, largest item each)",
       static_cast<long long>(walk.checksum), static_cast<long long>(sql.checksum)},
      {"customers checked", walk.customers_checked, sql.customers_checked},
      {"customer count", walk.grand.customers, sql.grand.customers},
      {"ordering customers", walk.grand.ordering, sql.grand.ordering},
      {"order count", walk.grand.orders, sql.grand.orders},
      {"item count", walk.grand.items, sql.grand.items},
      {"item total, cents (sum of the orders' ITEMSUM)", walk.grand.item_total, sql.grand.item_total},
      {"overall order total, cents", walk.grand.order_total, sql.grand.order_total},
      {"largest line item, cents", walk.grand.largest, sql.grand.largest},
  };
  bool all = true;
  for (const Row& r : rows) {
    const bool same = r.a == r.b;
    all = all && same;
    std::printf("  %-66s %s", r.name, same ? "agree" : "DIFFER");
    if (r.a != r.b || std::strstr(r.name, "checksum") == nullptr) std::printf(" (%lld / %lld)", r.a, r.b);
    std::printf("\n");
  }
  return all;
}

}  // namespace

int main(int argc, char** argv) {
  int customers = 100000, small = 10000;
  unsigned long long seed = 1;
  std::string root = "/tmp/fnreport-bench-data";
  // --walk-only: one walk over the --customers database and its counts,
  // nothing else (for profiling); --deny-write opens its tables deny-write.
  bool walk_only = false;
  std::string server_location;  // --server; else a private server
  int walk_only_mode = kFullyShared;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool value = i + 1 < argc;
    if (arg == "--walk-only") walk_only = true;
    else if (arg == "--deny-write") walk_only_mode = kDenyWrite;
    else if (arg == "--customers" && value) customers = std::atoi(argv[++i]);
    else if (arg == "--small" && value) small = std::atoi(argv[++i]);
    else if (arg == "--seed" && value) seed = std::strtoull(argv[++i], nullptr, 10);
    else if (arg == "--data-root" && value) root = argv[++i];
    else if (arg == "--server" && value) server_location = argv[++i];
    else {
      std::fprintf(stderr,
                   "usage: %s [--customers N] [--small N] [--seed S] [--data-root DIR] [--server CONNECTION]\n"
                   "       [--walk-only [--deny-write]]\n",
                   argv[0]);
      return 2;
    }
  }
  if (customers < 1 || small < 1) {
    std::fprintf(stderr, "bench_report_walk: --customers and --small want a positive number\n");
    return 2;
  }
  std::string small_dir, large_dir;
  if (walk_only) {
    if (!PrepareDemoData(root, customers, seed, &large_dir)) return 1;
    Walk w;
    if (!WalkInChild(large_dir, &w, 0, walk_only_mode) || w.response != 1) {
      std::fprintf(stderr, "bench_report_walk: the walk over %s did not complete\n", large_dir.c_str());
      return 1;
    }
    std::printf("walk %7d customers (%s): %lld records in %.2f s wall, %.2f s CPU; peak RSS %ld KiB\n", customers,
                walk_only_mode == kDenyWrite ? "deny-write" : "fully shared", w.records, w.wall, w.cpu, w.hwm_kb);
    PrintOperations(w);
    PrintFileCosts("walk", w);
    return 0;
  }
  if (!PrepareDemoData(root, small, seed, &small_dir) || !PrepareDemoData(root, customers, seed, &large_dir)) return 1;

  // The walks first, while this process is small: a forked child starts
  // with the parent's resident pages.
  Walk walks[2];
  const std::string* dirs[2] = {&small_dir, &large_dir};
  const int sizes[2] = {small, customers};
  for (int k = 0; k < 2; ++k) {
    if (!WalkInChild(*dirs[k], &walks[k]) || walks[k].response != 1) {
      std::fprintf(stderr, "bench_report_walk: the walk over %s did not complete\n", dirs[k]->c_str());
      return 1;
    }
    const Walk& w = walks[k];
    std::printf("walk %7d customers: %lld records in %.2f s wall, %.2f s CPU: %.0f records/s (CPU); "
                "peak RSS %ld KiB (%ld KiB at the start)\n",
                sizes[k], w.records, w.wall, w.cpu, w.records / w.cpu, w.hwm_kb, w.start_rss_kb);
  }
  PrintOperations(walks[1]);
  PrintFileCosts("walk (fully shared)", walks[1]);
  // The same walk without reader-lock leases: a reader byte locked and
  // unlocked in every operation.
  Walk no_lease;
  if (!WalkInChild(large_dir, &no_lease, 0, kFullyShared, false) || no_lease.response != 1) {
    std::fprintf(stderr, "bench_report_walk: the walk without leases over %s did not complete\n", large_dir.c_str());
    return 1;
  }
  std::printf("walk %7d customers, fully shared without leases: %lld records in %.2f s wall, %.2f s CPU\n",
              customers, no_lease.records, no_lease.wall, no_lease.cpu);
  PrintFileCosts("walk (no leases)", no_lease);
  Walk beside;
  WriterWait wait;
  if (!WalkBesideWriter(large_dir, &beside, &wait) || beside.response != 1) {
    std::fprintf(stderr, "bench_report_walk: the walk beside a writer over %s did not complete\n", large_dir.c_str());
    return 1;
  }
  std::printf("writer beside the walk: %lld commits, longest wait %.1f ms (lease bound %d ms); the walk %.2f s CPU, "
              "%.2f lock pairs per record\n",
              wait.commits, wait.longest_ms, engine::read::ReaderLeaseMilliseconds(), beside.cpu,
              static_cast<double>(AllOperations(beside).header_locks) / static_cast<double>(beside.records));
  // The same walk with its tables opened deny-write: no lock per operation.
  Walk deny_write;
  if (!WalkInChild(large_dir, &deny_write, 0, kDenyWrite) || deny_write.response != 1) {
    std::fprintf(stderr, "bench_report_walk: the deny-write walk over %s did not complete\n", large_dir.c_str());
    return 1;
  }
  std::printf("walk %7d customers, tables opened deny-write: %lld records in %.2f s wall, %.2f s CPU\n", customers,
              deny_write.records, deny_write.wall, deny_write.cpu);
  PrintFileCosts("walk (deny-write)", deny_write);
  const double lock_pair_us = MeasureLockPair(large_dir);
  OperationCost cost;
  if (MeasureOperationCosts(large_dir, customers, &cost)) {
    PrintOperationShare(walks[1], cost);
  } else {
    std::fprintf(stderr, "bench_report_walk: measuring single operations failed\n");
  }
  PrintSampledShare(small_dir, small, 16);
  std::printf("walk peak RSS: %ld KiB at %d customers, %ld KiB at %d (x%.2f)\n", walks[0].hwm_kb, small,
              walks[1].hwm_kb, customers, static_cast<double>(walks[1].hwm_kb) / walks[0].hwm_kb);

  // The same walks through the server.
  std::unique_ptr<testsupport::PostgresServer> private_server;
  if (server_location.empty()) {
    private_server = std::make_unique<testsupport::PostgresServer>();
    if (!private_server->Ok()) {
      std::fprintf(stderr, "bench_report_walk: no server: %s\n", private_server->Error().c_str());
      return 1;
    }
    server_location = private_server->Uri();
  }
  Walk server_walks[2];
  for (int k = 0; k < 2; ++k) {
    const std::string location = CopyToServer(*dirs[k], server_location, sizes[k]);
    if (location.empty()) return 1;
    if (!WalkInChild(location, &server_walks[k]) || server_walks[k].response != 1) {
      std::fprintf(stderr, "bench_report_walk: the walk through the server over %s did not complete\n",
                   location.c_str());
      return 1;
    }
    const Walk& w = server_walks[k];
    std::printf("server walk %7d customers: %lld records in %.2f s wall, %.2f s CPU: %.0f records/s (wall), "
                "%.0f records/s (CPU); peak RSS %ld KiB (%ld KiB at the start)\n",
                sizes[k], w.records, w.wall, w.cpu, w.records / w.wall, w.records / w.cpu, w.hwm_kb, w.start_rss_kb);
  }
  std::printf("server walk peak RSS: %ld KiB at %d customers, %ld KiB at %d (x%.2f)\n", server_walks[0].hwm_kb, small,
              server_walks[1].hwm_kb, customers,
              static_cast<double>(server_walks[1].hwm_kb) / static_cast<double>(server_walks[0].hwm_kb));
  std::printf("server walk / file walk at %d customers: %.2fx wall, %.2fx CPU of the report process\n", customers,
              server_walks[1].wall / walks[1].wall, server_walks[1].cpu / walks[1].cpu);

  const std::string db_path = large_dir + "/bench.sqlite";
  std::remove(db_path.c_str());
  sqlite3* db = nullptr;
  if (sqlite3_open(db_path.c_str(), &db) != SQLITE_OK) return 1;
  const double load_start = Now();
  if (!Load(large_dir, db)) return 1;
  std::printf("sqlite: loaded in %.2f s (not timed)\n", Now() - load_start);
  Walk sql;
  const double wall = Now(), cpu = CpuSeconds();
  if (!Query(db, &sql)) {
    std::fprintf(stderr, "sqlite query: %s\n", sqlite3_errmsg(db));
    return 1;
  }
  sql.wall = Now() - wall;
  sql.cpu = CpuSeconds() - cpu;
  sqlite3_close(db);
  std::remove(db_path.c_str());

  const Walk& w = walks[1];
  std::printf("sqlite %7d customers: the same figures in %.2f s wall, %.2f s CPU: %.0f records/s (CPU)\n",
              customers, sql.wall, sql.cpu, w.records / sql.cpu);
  std::printf("walk / sqlite: %.2fx CPU, %.2fx wall (target: within 2x)\n", w.cpu / sql.cpu, w.wall / sql.wall);
  // The fully shared file's protocol: a reader byte locked and unlocked in
  // every operation, at what a bare pair costs here.
  const long long pairs = AllOperations(w).header_locks;
  const double protocol = static_cast<double>(pairs) * lock_pair_us / 1e6;
  std::printf("protocol: %lld lock pairs x %.2f us = %.2f s (%.2fx sqlite); the walk without it: %.2f s CPU, "
              "%.2fx sqlite\n",
              pairs, lock_pair_us, protocol, protocol / sql.cpu, w.cpu - protocol, (w.cpu - protocol) / sql.cpu);
  std::printf("deny-write walk / sqlite: %.2f s CPU, %.2fx CPU, %.2fx wall\n", deny_write.cpu,
              deny_write.cpu / sql.cpu, deny_write.wall / sql.wall);
  std::printf("server walk / sqlite: %.2fx wall (the server's own CPU not counted in the report process)\n",
              server_walks[1].wall / sql.wall);
  std::printf("lease effect: %.2f lock pairs per record with leases, %.2f without; walk without leases / sqlite: "
              "%.2fx CPU\n",
              static_cast<double>(pairs) / static_cast<double>(w.records),
              static_cast<double>(AllOperations(no_lease).header_locks) / static_cast<double>(no_lease.records),
              no_lease.cpu / sql.cpu);
  std::printf("figures, walk / sqlite:\n");
  bool agree = Compare(w, sql);
  std::printf("figures, server walk / sqlite:\n");
  agree = Compare(server_walks[1], sql) && agree;
  // The deny-write walk must reach the same figures.
  const bool same = deny_write.checksum == w.checksum && deny_write.customers_checked == w.customers_checked &&
                    deny_write.grand.item_total == w.grand.item_total &&
                    deny_write.grand.order_total == w.grand.order_total && deny_write.grand.largest == w.grand.largest &&
                    deny_write.grand.items == w.grand.items && deny_write.grand.orders == w.grand.orders;
  std::printf("  %-66s %s\n", "deny-write walk, every figure the same as the fully shared walk's", same ? "agree" : "DIFFER");
  agree = agree && same;
  std::printf("figures %s\n", agree ? "agree" : "DIFFER");
  return agree ? 0 : 1;
}
