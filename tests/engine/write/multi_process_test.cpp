// Four processes share one fully shared file for a bounded time. Each one
// holds random counter records (HOLDfile, GETfileptr), increments them and
// PUTs them back, counting its own increments; between changes it reads
// other records without a hold. Every record carries a checksum of its
// text, so a reader that saw a half-written page would notice, and every
// process checks that the counters it reads never go backwards (it sees
// the others' committed changes, never an older state). At the end each
// process stores its count in its own record: no update is lost when the
// counters add up to the counts, and the file passes the whole-file check.
// (A hold that waits must not keep its reader byte: the holder's commit
// waits for every reader byte, and the two would wait for each other.)
//
// MULTI_PROCESS_SECONDS sets the run time (default 2; the reliability run
// uses a longer one).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "engine/format/bulk_builder.h"
#include "engine/format/collation.h"
#include "engine/read/codes.h"
#include "engine/read/file_check.h"
#include "engine/entry/entry.h"
#include "tests/engine/write/fixtures.h"

namespace engine::write {
namespace {

using namespace testing;
using format::Bytes;
using read::FileObject;

constexpr int kProcesses = 4;
constexpr int kCounters = 6;  // shared counter records; then one record per process
constexpr std::uint16_t kLength = 40;

double RunSeconds() {
  const char* v = std::getenv("MULTI_PROCESS_SECONDS");
  const double s = v ? std::atof(v) : 2.0;
  return s > 0 ? s : 2.0;
}

std::uint32_t Checksum(const std::string& text) {
  std::uint32_t h = 2166136261u;  // FNV-1a
  for (unsigned char c : text) h = (h ^ c) * 16777619u;
  return h;
}

// "counter(10) blank filler(19) checksum(8)" and blanks: the filler changes with
// the counter, so a record stitched from two versions fails its checksum.
Bytes Encode(std::uint32_t counter) {
  char head[32];
  std::snprintf(head, sizeof head, "%010u ", counter);
  std::string text = head;
  for (int i = 0; i < 19; ++i) text += static_cast<char>('a' + (counter * 7 + i * 3) % 26);
  char sum[16];
  std::snprintf(sum, sizeof sum, "%08x ", Checksum(text));
  text += sum;
  text.resize(kLength, ' ');
  return Bytes(text.begin(), text.end());
}

// The counter of a record, or -1 when its checksum does not match.
long long Decode(const Bytes& record) {
  if (record.size() < 39) return -1;
  const std::string text(record.begin(), record.begin() + 30);
  const std::string sum(record.begin() + 30, record.begin() + 38);
  char expected[16];
  std::snprintf(expected, sizeof expected, "%08x", Checksum(text));
  if (sum != expected) return -1;
  return std::strtoll(text.c_str(), nullptr, 10);
}

int Op(int code, FileObject& f, std::int64_t number = 0) {
  read::OperationArgs a;
  a.number = number;
  entry::Operation(code, f, a);
  return f.errors.error;
}

std::vector<std::uint32_t> BuildCounterFile(const std::string& path) {
  format::TableDefinition def;
  def.record_length = kLength;
  format::FieldDef field;
  field.type = 18;
  field.name = "T:TEXT";
  field.size = kLength;
  field.element_size = kLength;
  field.picture = "@s40";
  def.fields.push_back(field);
  format::BulkOptions options;
  format::BulkBuilder b(options);
  std::uint32_t table = 0;
  std::vector<std::uint32_t> records;
  if (!format::Ok(b.AddTable("T", def, false, format::DefaultCollation(), &table))) return {};
  for (int i = 0; i < kCounters + kProcesses; ++i) {
    std::uint32_t rec = 0;
    if (!format::Ok(b.AddRecord(table, Encode(0), {}, &rec))) return {};
    records.push_back(rec);
  }
  Bytes image;
  if (!format::Ok(b.Finish(&image))) return {};
  WriteFile(path, image);
  return records;
}

// One process's work; returns the exit code (0 when every check held).
int Worker(const std::string& path, const std::vector<std::uint32_t>& records, int self, double seconds) {
  FileObject f = DeclaredTextTable(path, kLength);
  if (int e = Op(read::kOpOpen, f, read::kAccessReadWrite | read::kDenyNone); e != 0) {
    std::fprintf(stderr, "process %d: open failed with %d\n", self, e);
    return 10;
  }
  std::mt19937 random(static_cast<std::uint32_t>(::getpid()));
  std::vector<long long> seen(records.size(), 0);
  std::uint32_t increments = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  auto fail = [&](int code, const char* what, std::size_t i, long long value) {
    std::fprintf(stderr, "process %d: %s (record %zu, value %lld, error %d)\n", self, what, i, value, f.errors.error);
    Op(read::kOpClose, f);
    return code;
  };
  while (std::chrono::steady_clock::now() < end) {
    // A read without a hold: a whole record, never older than one seen before.
    const std::size_t r = random() % records.size();
    if (Op(read::kOpGetFilePtr, f, records[r]) != 0) return fail(11, "read failed", r, 0);
    const long long v = Decode(f.record);
    if (v < 0) return fail(12, "read a torn record", r, v);
    if (v < seen[r]) return fail(13, "a counter went backwards", r, v);
    seen[r] = v;
    // An increment under a hold.
    const std::size_t c = random() % kCounters;
    if (Op(read::kOpHoldFile, f) != 0 || Op(read::kOpGetFilePtr, f, records[c]) != 0)
      return fail(14, "held read failed", c, 0);
    const long long held = Decode(f.record);
    if (held < 0 || held < seen[c]) return fail(15, "held read saw a bad or old record", c, held);
    f.record = Encode(static_cast<std::uint32_t>(held + 1));
    if (Op(read::kOpPut, f) != 0) return fail(16, "PUT failed", c, held);
    seen[c] = held + 1;
    ++increments;
  }
  const std::size_t own = kCounters + self;
  if (Op(read::kOpHoldFile, f) != 0 || Op(read::kOpGetFilePtr, f, records[own]) != 0)
    return fail(17, "own record not read", own, 0);
  f.record = Encode(increments);
  if (Op(read::kOpPut, f) != 0) return fail(18, "own count not stored", own, increments);
  Op(read::kOpClose, f);
  return increments > 0 ? 0 : 19;
}

TEST(MultiProcess, SharedFileLosesNoUpdateAndShowsNoTornRecord) {
  TempDir dir;
  const std::string path = dir.File("shared.rvk");
  const std::vector<std::uint32_t> records = BuildCounterFile(path);
  ASSERT_EQ(records.size(), static_cast<std::size_t>(kCounters + kProcesses));
  const double seconds = RunSeconds();
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // A deadlock must fail the test, not hang it: SIGALRM ends a worker stuck in a lock wait.
      ::alarm(static_cast<unsigned>(seconds) + 60);
      ::_exit(Worker(path, records, p, seconds));
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "a process failed its checks or hung (status " << status << "; its message is on stderr)";
  }

  read::CheckReport report;
  ASSERT_EQ(entry::CheckFile(path, "", &report), 0);
  EXPECT_TRUE(report.ok()) << report.problems.front();
  FileObject f = DeclaredTextTable(path, kLength);
  ASSERT_EQ(Op(read::kOpOpen, f, read::kAccessRead | read::kDenyNone), 0);
  long long counters = 0, counts = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    ASSERT_EQ(Op(read::kOpGetFilePtr, f, records[i]), 0);
    const long long v = Decode(f.record);
    ASSERT_GE(v, 0) << "record " << i << " fails its checksum";
    (i < kCounters ? counters : counts) += v;
  }
  Op(read::kOpClose, f);
  EXPECT_GT(counts, 0);
  EXPECT_EQ(counters, counts) << "increments were lost or doubled";
  std::printf("multi-process: %d processes, %.1f s, %lld increments, counters sum %lld\n", kProcesses, seconds,
              counts, counters);
}

}  // namespace
}  // namespace engine::write
