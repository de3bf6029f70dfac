// Positioned reads from a page file agree with reads from the same bytes in
// memory, wherever they fall against the file reader's read-ahead window:
// inside it, across its edge, larger than it, backwards, at and past the end.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "output/metafile_source.h"
#include "tests/output/html_test_support.h"

namespace output {
namespace {

TEST(MetafileSource, FileReadsAgreeWithBufferReads) {
  testing::TempDir dir;
  std::vector<uint8_t> bytes(150000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  const std::string path = dir / "page.wmf";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

  struct Read {
    uint64_t offset;
    size_t size;
    ReadStatus status;
  };
  // In this order: each read may depend on what the one before left in the window.
  const Read reads[] = {
      {0, 18, ReadStatus::kOk},            {18, 6, ReadStatus::kOk},
      {65530, 12, ReadStatus::kOk},        // across the first window's edge
      {10, 4, ReadStatus::kOk},            // backwards, before the window
      {100, 70000, ReadStatus::kOk},       // larger than a window
      {149990, 10, ReadStatus::kOk},       // the last bytes exactly
      {149995, 10, ReadStatus::kShort},    // reaching past the end
      {150000, 1, ReadStatus::kEnd},       {200000, 4, ReadStatus::kEnd},
      {70000, 0, ReadStatus::kOk},         {140000, 9000, ReadStatus::kOk},
  };
  FileSource file;
  ASSERT_EQ(file.Open(path), 0);
  BufferSource buffer(bytes);
  for (const Read& r : reads) {
    SCOPED_TRACE(::testing::Message() << "offset " << r.offset << ", " << r.size << " bytes");
    std::vector<uint8_t> from_file(r.size, 0xEE), from_buffer(r.size, 0xEE);
    EXPECT_EQ(file.ReadAt(r.offset, from_file), r.status);
    EXPECT_EQ(buffer.ReadAt(r.offset, from_buffer), r.status);
    if (r.status == ReadStatus::kOk) {
      EXPECT_EQ(from_file, from_buffer);
      EXPECT_EQ(from_file, std::vector<uint8_t>(bytes.begin() + static_cast<long>(r.offset),
                                                bytes.begin() + static_cast<long>(r.offset + r.size)));
    }
    EXPECT_EQ(file.Remaining(r.offset), buffer.Remaining(r.offset));
  }
  // A closed source reads nothing, even what its window held.
  EXPECT_EQ(file.Close(), 0);
  std::vector<uint8_t> out(4);
  EXPECT_EQ(file.ReadAt(0, out), ReadStatus::kFailed);
}

}  // namespace
}  // namespace output
