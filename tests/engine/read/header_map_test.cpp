// The header read of the fully shared class through a shared mapping of the
// file's start: current with every write, safe when the file is cut, and
// re-made for a new handle.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "engine/format/header.h"
#include "engine/read/codes.h"
#include "engine/read/file_context.h"
#include "engine/read/header_map.h"
#include "engine/read/table_reader.h"
#include "engine/read/table_state.h"
#include "tests/engine/read/fixtures.h"

namespace engine::read {
namespace {

using namespace testing;

// A file of `size` bytes, byte i = i % 251.
std::string MakeBytesFile(const TempDir& dir, const std::string& name, std::size_t size) {
  format::Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
  WriteFile(dir.File(name), bytes);
  return dir.File(name);
}

TEST(HeaderMap, MapsOnlyAFileThatHoldsAWholeHeader) {
  TempDir dir;
  for (std::size_t size : {0, 1, 511, 512, 5000}) {
    const std::string path = MakeBytesFile(dir, "f" + std::to_string(size), size);
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    HeaderMap map;
    const bool whole = size >= format::kHeaderSize;
    EXPECT_EQ(map.Map(fd, format::kHeaderSize), whole) << size;
    std::uint8_t out[format::kHeaderSize] = {};
    EXPECT_EQ(map.Copy(out), whole) << size;
    if (whole) {
      EXPECT_EQ(out[300], 300 % 251);
    }
    EXPECT_FALSE(map.refused()) << "a short file may still grow: " << size;
    ::close(fd);
  }
  // What can never be mapped is not tried again for the same handle.
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  HeaderMap map;
  EXPECT_FALSE(map.Map(pipe_fds[0], format::kHeaderSize));
  EXPECT_TRUE(map.refused());
  map.Forget();
  EXPECT_FALSE(map.refused());
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
}

TEST(HeaderMap, SeesWritesThroughAnotherHandleAtOnce) {
  TempDir dir;
  const std::string path = MakeBytesFile(dir, "f", 4096);
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  HeaderMap map;
  ASSERT_TRUE(map.Map(fd, format::kHeaderSize));
  const int writer = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  const std::uint8_t change[4] = {0xDE, 0xAD, 0xBE, 0xEF};
  ASSERT_EQ(::pwrite(writer, change, sizeof change, 24), 4);
  std::uint8_t out[format::kHeaderSize];
  ASSERT_TRUE(map.Copy(out));
  EXPECT_EQ(std::memcmp(out + 24, change, 4), 0);
  ::close(writer);
  ::close(fd);
}

TEST(HeaderMap, AFileCutToNothingFailsTheCopyInsteadOfFaulting) {
  TempDir dir;
  const std::string path = MakeBytesFile(dir, "f", 4096);
  const int fd = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  HeaderMap map;
  ASSERT_TRUE(map.Map(fd, format::kHeaderSize));
  ASSERT_EQ(::ftruncate(fd, 0), 0);
  std::uint8_t out[format::kHeaderSize];
  EXPECT_FALSE(map.Copy(out));
  EXPECT_FALSE(map.mapped());
  // Refused again cleanly, and a grown file maps again.
  EXPECT_FALSE(map.Copy(out));
  ASSERT_EQ(::ftruncate(fd, 4096), 0);
  EXPECT_TRUE(map.Map(fd, format::kHeaderSize));
  EXPECT_TRUE(map.Copy(out));
  ::close(fd);
}

TEST(HeaderMapDeathTest, AFaultOutsideAHeaderCopyStillEndsTheProcess) {
  TempDir dir;
  const std::string path = MakeBytesFile(dir, "f", 4096);
  EXPECT_DEATH(
      {
        const int fd = ::open(path.c_str(), O_RDWR);
        HeaderMap map;
        if (!map.Map(fd, format::kHeaderSize)) std::_Exit(0);  // would make the test fail: no death
        auto* other = static_cast<volatile std::uint8_t*>(::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0));
        if (::ftruncate(fd, 0) != 0) std::_Exit(0);
        const std::uint8_t sink = other[0];  // not a header copy: the fault is not ours to catch
        (void)sink;
        std::_Exit(0);
      },
      "");
}

// The table read fully shared follows a file that another writer replaced in
// place with a newer state (plain or enciphered); opened deny-write it keeps
// its valid copy.
TEST(SharedHeaderRead, EveryOperationSeesANewerFileInTheFullySharedClass) {
  for (const std::string password : {"", "Secret"}) {
    SCOPED_TRACE(password);
    TempDir dir;
    format::BulkOptions older, newer;
    newer.change_counter = 5;
    if (!password.empty()) older.password = newer.password = password;
    const CustomerFile second = MakeCustomerFile(dir, "newer.rvk", 3, newer);
    const format::Bytes newer_image = ReadFile(second.path);

    for (int mode : {0x40, 0x20}) {
      const CustomerFile fresh = MakeCustomerFile(dir, "c.rvk", 20, older);
      TableReader r(ReadHalfAlone());
      ASSERT_EQ(r.Open(fresh.path + "\\!CUSTOMER", password, "", mode), 0);
      EXPECT_EQ(r.RecordCount(), 20u);
      EXPECT_EQ(r.RecordCount(), 20u);  // the second one through the mapping
      EXPECT_EQ(r.file().state->file->header_mapped(), mode == 0x40);
      WriteFile(fresh.path, newer_image);  // same file, rewritten in place
      if (mode == 0x40) {
        EXPECT_EQ(r.RecordCount(), 3u) << "the next operation reads the newer header";
        r.SetOrder(0);
        int count = 0;
        for (int e = r.First(); e == 0; e = r.Next()) ++count;
        EXPECT_EQ(count, 3);
      } else {
        EXPECT_EQ(r.RecordCount(), 20u) << "deny-write keeps its valid copy";
      }
      r.Close();
    }
  }
}

// A fully shared file's header is read at every operation: only a counter
// that grew drops the cached pages and takes the new header; whatever else
// changed is left alone while the counter stands; a wrong magic is refused.
TEST(SharedHeaderRead, OnlyAGrownCounterDropsTheCache) {
  struct Case {
    const char* what;
    std::size_t offset;  // of a little-endian u32 written into the header
    std::uint32_t value;
    int result;
    bool cache_kept;
    std::uint32_t counter_after;
  };
  const Case cases[] = {
      {"root page scribbled, counter the same", 28, 0x7FFFFFF0u, kOk, true, 5},
      {"counter lower", 24, 4, kOk, true, 5},
      {"counter higher", 24, 6, kOk, false, 6},
      {"magic broken", 14, 0, kErrInvalidFile, true, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    format::BulkOptions options;
    options.change_counter = 5;
    const CustomerFile f = MakeCustomerFile(dir, "c.rvk", 30, options);
    FileContext context(f.path, ::open(f.path.c_str(), O_RDONLY), false, std::nullopt, ShareClass::kFullyShared);
    ASSERT_EQ(context.ValidateHeader(), kOk);
    const PageNumber root = context.header().root_page;
    ASSERT_NE(context.AccessPage(root), nullptr);
    context.EndOperation();
    ASSERT_EQ(context.ValidateHeader(), kOk);  // through the mapping now
    context.EndOperation();
    const std::uint64_t pages = context.counters().page_reads;

    const int writer = ::open(f.path.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    std::uint8_t value[4];
    format::StoreU32Le(value, c.value);
    ASSERT_EQ(::pwrite(writer, value, sizeof value, static_cast<off_t>(c.offset)), 4);
    ::close(writer);

    EXPECT_EQ(context.ValidateHeader(), c.result);
    if (c.result == kOk) {
      EXPECT_EQ(context.header().change_counter, c.counter_after);
      EXPECT_EQ(context.header().root_page, root);
      ASSERT_NE(context.AccessPage(root), nullptr);
      EXPECT_EQ(context.counters().page_reads, pages + (c.cache_kept ? 0 : 1));
    }
    context.EndOperation();
  }
}

TEST(SharedHeaderRead, AFileCutWhileOpenFailsItsReadsWithoutACrashAndMapsAgainWhenWhole) {
  TempDir dir;
  const CustomerFile f = MakeCustomerFile(dir, "c.rvk", 500);
  const format::Bytes image = ReadFile(f.path);
  TableReader r(ReadHalfAlone());
  ASSERT_EQ(r.Open(f.path + "\\!CUSTOMER"), 0);
  ASSERT_EQ(r.First(), 0);
  ASSERT_TRUE(r.file().state->file->header_mapped());
  ASSERT_EQ(::truncate(f.path.c_str(), 0), 0);
  // The cached pages may still answer; whatever the read needs from the file
  // now is missing, which is damage, never a fault.
  int e = 0;
  for (int i = 0; i < 600 && e == 0; ++i) e = r.Next();
  EXPECT_TRUE(e == kErrFileSystem || e == kErrNotAvailable) << e;
  EXPECT_FALSE(r.file().state->file->header_mapped());
  r.Close();
  WriteFile(f.path, image);
  ASSERT_EQ(r.Open(f.path + "\\!CUSTOMER"), 0);
  EXPECT_EQ(r.RecordCount(), 500u);
  EXPECT_EQ(r.RecordCount(), 500u);
  EXPECT_TRUE(r.file().state->file->header_mapped());
}

TEST(SharedHeaderRead, AReplacedHandleReadsTheNewFilesHeader) {
  TempDir dir;
  format::BulkOptions a_options, b_options;
  a_options.change_counter = 3;
  b_options.change_counter = 9;
  const CustomerFile a = MakeCustomerFile(dir, "a.rvk", 10, a_options);
  const CustomerFile b = MakeCustomerFile(dir, "b.rvk", 10, b_options);
  FileContext context(a.path, ::open(a.path.c_str(), O_RDONLY), false, std::nullopt, ShareClass::kFullyShared);
  std::uint8_t bytes[format::kHeaderSize];
  format::FileHeader h;
  for (int i = 0; i < 2; ++i) {  // the second read goes through the mapping
    ASSERT_EQ(context.ReadHeaderBytes(bytes), format::kHeaderSize);
    ASSERT_EQ(format::DecodeHeader(format::ByteView(bytes, sizeof bytes), &h), format::HeaderResult::kOk);
    EXPECT_EQ(h.change_counter, 3u);
  }
  EXPECT_TRUE(context.header_mapped());
  context.ReplaceHandle(::open(b.path.c_str(), O_RDONLY), false, ShareClass::kFullyShared);
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(context.ReadHeaderBytes(bytes), format::kHeaderSize);
    ASSERT_EQ(format::DecodeHeader(format::ByteView(bytes, sizeof bytes), &h), format::HeaderResult::kOk);
    EXPECT_EQ(h.change_counter, 9u);
  }
}

TEST(SharedHeaderRead, AnEncipheredFileReadsItsHeaderThroughTheMapping) {
  TempDir dir;
  format::BulkOptions options;
  options.password = "Secret";
  const CustomerFile f = MakeCustomerFile(dir, "c.rvk", 50, options);
  TableReader r(ReadHalfAlone());
  ASSERT_EQ(r.Open(f.path + "\\!CUSTOMER", "Secret"), 0);
  r.SetOrder(0);
  int count = 0;
  for (int e = r.First(); e == 0; e = r.Next()) ++count;
  EXPECT_EQ(count, 50);
  EXPECT_TRUE(r.file().state->file->header_mapped());
  EXPECT_EQ(r.error(), kErrNotAvailable);
}

}  // namespace
}  // namespace engine::read
