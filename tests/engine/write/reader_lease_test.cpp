// Reader-lock leases on a fully shared file: inside a lease scope a reading
// operation keeps its reader byte for the next one (no lock pair, no header
// check), and gives it back when the scope closes, when its bound passes and
// before any operation that is not a plain read. Whether a reader byte is
// held is asked of the system (F_OFD_GETLK from another open description),
// not of the engine's own flags. The last test runs a writer process beside
// a reader walking the file and bounds the writer's longest wait.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "engine/entry/entry.h"
#include "engine/format/bulk_builder.h"
#include "engine/format/collation.h"
#include "engine/read/codes.h"
#include "engine/read/reader_lease.h"
#include "tests/engine/write/fixtures.h"

namespace engine::write {
namespace {

using namespace testing;
using format::Bytes;
using read::FileObject;

constexpr std::uint16_t kLength = 24;
constexpr int kRecords = 400;

// "counter(10) checksum(8)" and blanks: a record stitched from two versions
// fails its checksum.
Bytes Encode(std::uint32_t counter) {
  char text[32];
  std::snprintf(text, sizeof text, "%010u %08x", counter, (counter * 2654435761u) ^ 0x5a5a5a5au);
  std::string s = text;
  s.resize(kLength, ' ');
  return Bytes(s.begin(), s.end());
}

long long Decode(const Bytes& record) {
  if (record.size() < 19) return -1;
  const std::string text(record.begin(), record.begin() + 19);
  const long long v = std::strtoll(text.c_str(), nullptr, 10);
  return Encode(static_cast<std::uint32_t>(v)) == record ? v : -1;
}

int Op(int code, FileObject& f, std::int64_t number = 0, const std::string& text = {}) {
  read::OperationArgs a;
  a.number = number;
  a.text = text;
  entry::Operation(code, f, a);
  return f.errors.error;
}

// The records' numbers, in file order.
std::vector<std::uint32_t> BuildFile(const std::string& path) {
  format::TableDefinition def;
  def.record_length = kLength;
  format::FieldDef field;
  field.type = 18;
  field.name = "T:TEXT";
  field.size = kLength;
  field.element_size = kLength;
  field.picture = "@s24";
  def.fields.push_back(field);
  format::BulkBuilder b{format::BulkOptions{}};
  std::uint32_t table = 0;
  std::vector<std::uint32_t> records;
  if (!format::Ok(b.AddTable("T", def, false, format::DefaultCollation(), &table))) return {};
  for (int i = 0; i < kRecords; ++i) {
    std::uint32_t rec = 0;
    if (!format::Ok(b.AddRecord(table, Encode(0), {}, &rec))) return {};
    records.push_back(rec);
  }
  Bytes image;
  if (!format::Ok(b.Finish(&image))) return {};
  WriteFile(path, image);
  return records;
}

// Whether any process (this one through another description included)
// holds a reader byte of the file.
bool ReaderByteHeld(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR);
  if (fd < 0) return false;
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(0x80000000ull);
  fl.l_len = 1023;
  const bool held = ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

class ReaderLease : public ::testing::Test {
 public:
  void SetUp() override {
    path_ = dir_.File("lease.rvk");
    records_ = BuildFile(path_);
    ASSERT_EQ(records_.size(), static_cast<std::size_t>(kRecords));
    f_ = DeclaredTextTable(path_, kLength);
    ASSERT_EQ(Op(read::kOpOpen, f_, read::kAccessReadWrite | read::kDenyNone), 0);
  }
  void TearDown() override {
    Op(read::kOpClose, f_);
    read::SetReaderLeaseMilliseconds(read::kDefaultReaderLeaseMs);
  }
  std::uint64_t HeaderLocks() const { return entry::Statistics(f_).header_locks; }

  TempDir dir_;
  std::string path_;
  std::vector<std::uint32_t> records_;
  FileObject f_;
};

TEST_F(ReaderLease, KeptBetweenReadsAndGivenBackWhereItMust) {
  struct Case {
    const char* what;
    int bound_ms;                            // long where a stall must not end the lease
    std::function<void(ReaderLease&)> then;  // after the first read inside the scope
    bool held;                               // a reader byte held afterwards (scope still open)
    int header_locks;                        // lock pairs taken by `then`
  };
  const Case cases[] = {
      {"another read runs on the lease", 1000, [](ReaderLease& t) { Op(read::kOpGetFilePtr, t.f_, t.records_[1]); },
       true, 0},
      {"a lease past its bound is given back within 8 operations, and a new one starts", 1,
       [](ReaderLease& t) {
         std::this_thread::sleep_for(std::chrono::milliseconds(20));
         for (int i = 0; i < 8; ++i) Op(read::kOpGetFilePtr, t.f_, t.records_[1]);
       },
       true, 1},
      {"an operation that is not a plain read gives it back", 1000,
       [](ReaderLease& t) {
         Op(read::kOpLockFile, t.f_);
         Op(read::kOpUnlock, t.f_);
       },
       false, 0},
      {"a write of the same process gives it back and commits", 1000,
       [](ReaderLease& t) {
         Op(read::kOpHoldFile, t.f_);
         Op(read::kOpGetFilePtr, t.f_, t.records_[2]);
         t.f_.record = Encode(7);
         EXPECT_EQ(Op(read::kOpPut, t.f_), 0);
       },
       false, 1},
      {"no lease once READLEASE is 0", 1000,
       [](ReaderLease& t) {
         read::OperationArgs a;
         a.text = "READLEASE=0";
         entry::Operation(read::kOpSend, t.f_, a);
         Op(read::kOpGetFilePtr, t.f_, t.records_[1]);
       },
       false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    read::SetReaderLeaseMilliseconds(c.bound_ms);
    {
      read::ReaderLeaseScope scope;
      ASSERT_EQ(Op(read::kOpGetFilePtr, f_, records_[0]), 0);
      EXPECT_TRUE(ReaderByteHeld(path_)) << "the first read keeps its reader byte";
      const std::uint64_t before = HeaderLocks();
      c.then(*this);
      EXPECT_EQ(ReaderByteHeld(path_), c.held);
      EXPECT_EQ(HeaderLocks() - before, static_cast<std::uint64_t>(c.header_locks));
    }
    EXPECT_FALSE(ReaderByteHeld(path_)) << "closing the scope gives every lease back";
  }
  // Outside a scope a read keeps nothing.
  ASSERT_EQ(Op(read::kOpGetFilePtr, f_, records_[0]), 0);
  EXPECT_FALSE(ReaderByteHeld(path_));
  ASSERT_EQ(Op(read::kOpGetFilePtr, f_, records_[2]), 0);
  EXPECT_EQ(Decode(f_.record), 7) << "the write made on a lease was committed";
}

// A reader walks the file over and over inside a lease scope while a writer
// process increments record 0. The reader never sees a torn record or a
// counter going backwards, and sees the writer's changes; the writer's
// longest wait stays within the bound plus a generous margin for a loaded
// machine (the figures are printed; how often the reader took a lock pair
// depends on how long the writer holds its lock, during which no lease
// starts).
TEST(ReaderLeaseProcesses, AWriterWaitsAtMostTheBoundBesideAWalk) {
  TempDir dir;
  const std::string path = dir.File("walk.rvk");
  const std::vector<std::uint32_t> records = BuildFile(path);
  ASSERT_EQ(records.size(), static_cast<std::size_t>(kRecords));
  constexpr double kSeconds = 1.5;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t reader = ::fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    ::alarm(60);  // a deadlock fails the test instead of hanging it
    ::close(ready[0]);
    FileObject f = DeclaredTextTable(path, kLength);
    if (Op(read::kOpOpen, f, read::kAccessRead | read::kDenyNone) != 0) ::_exit(10);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(kSeconds);
    long long last = 0, reads = 0;
    bool signalled = false;
    read::ReaderLeaseScope scope;
    while (std::chrono::steady_clock::now() < end) {
      if (Op(read::kOpSetFile, f) != 0) ::_exit(11);
      for (std::size_t i = 0; Op(read::kOpNext, f) == 0; ++i, ++reads) {
        const long long v = Decode(f.record);
        if (v < 0) ::_exit(12);  // torn
        if (i == 0) {
          if (v < last) ::_exit(13);  // went backwards
          last = v;
        }
        if (!signalled) {
          signalled = true;
          (void)!::write(ready[1], "r", 1);
        }
      }
    }
    const std::uint64_t pairs = entry::Statistics(f).header_locks;
    std::printf("reader: %lld reads, %.3f lock pairs per read, record 0 seen at %lld\n", reads,
                static_cast<double>(pairs) / static_cast<double>(reads), last);
    std::fflush(stdout);
    if (last == 0) ::_exit(15);  // never saw a change
    ::_exit(0);
  }
  ::close(ready[1]);
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1) << "the reader did not start";
  ::close(ready[0]);

  FileObject f = DeclaredTextTable(path, kLength);
  ASSERT_EQ(Op(read::kOpOpen, f, read::kAccessReadWrite | read::kDenyNone), 0);
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(kSeconds - 0.2);
  double longest = 0;
  int commits = 0;
  while (std::chrono::steady_clock::now() < end) {
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Op(read::kOpHoldFile, f), 0);
    ASSERT_EQ(Op(read::kOpGetFilePtr, f, records[0]), 0);
    f.record = Encode(static_cast<std::uint32_t>(Decode(f.record) + 1));
    ASSERT_EQ(Op(read::kOpPut, f), 0);
    longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    ++commits;
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  Op(read::kOpClose, f);
  int status = 0;
  ASSERT_EQ(::waitpid(reader, &status, 0), reader);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the reader failed (status " << status << ": 12 torn, 13 backwards, 15 no change seen)";
  std::printf("writer: %d commits beside the walk, longest wait %.1f ms (lease bound %d ms)\n", commits,
              longest * 1e3, read::ReaderLeaseMilliseconds());
  EXPECT_GT(commits, 0);
  EXPECT_LT(longest, read::ReaderLeaseMilliseconds() / 1e3 + 1.0);
}

}  // namespace
}  // namespace engine::write
