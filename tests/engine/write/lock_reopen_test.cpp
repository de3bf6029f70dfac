// A second open of a file in another mode reopens its handle in the merged
// mode (read/write when either side writes). Locks taken through the old
// handle must survive the reopen: a record held before it stays held
// against everyone else, and releasing it afterwards frees it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "engine/read/codes.h"
#include "engine/entry/entry.h"
#include "tests/engine/write/fixtures.h"

namespace engine::write {
namespace {

using namespace testing;
using read::FileObject;

int Op(int code, FileObject& f, std::int64_t number = 0) {
  read::OperationArgs a;
  a.number = number;
  entry::Operation(code, f, a);
  return f.errors.error;
}

// Whether another open file description could write-lock the record's byte.
bool RecordByteFree(const std::string& path, std::uint32_t record) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(0x80000000ull + 1025 + record);
  fl.l_len = 1;
  const bool free = ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type == F_UNLCK;
  ::close(fd);
  return free;
}

TEST(LockReopen, AHoldSurvivesTheReopenInAMergedMode) {
  TempDir dir;
  const std::string path = dir.File("t.rvk");
  WriteFile(path, BuildTextTable(40, 5).image);
  struct Case {
    const char* what;
    int first, second;
  };
  const Case cases[] = {
      {"read-only, then read/write", read::kAccessRead | read::kDenyNone, read::kAccessReadWrite | read::kDenyNone},
      {"shared, then deny write", read::kAccessReadWrite | read::kDenyNone, read::kAccessReadWrite | read::kDenyWrite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileObject holder = DeclaredTextTable(path, 40);
    ASSERT_EQ(Op(read::kOpOpen, holder, c.first), 0);
    ASSERT_EQ(Op(read::kOpSetFile, holder), 0);
    ASSERT_EQ(Op(read::kOpHoldFile, holder), 0);
    ASSERT_EQ(Op(read::kOpNext, holder), 0);
    const auto record = static_cast<std::uint32_t>(entry::Operation(read::kOpPointerFile, holder));
    ASSERT_FALSE(RecordByteFree(path, record));

    FileObject other = DeclaredTextTable(path, 40);
    ASSERT_EQ(Op(read::kOpOpen, other, c.second), 0);  // reopens the shared handle
    EXPECT_FALSE(RecordByteFree(path, record)) << "the hold was lost with the old handle";
    // The moved lock is the one the holder releases, and the file still
    // takes changes through the new handle.
    ASSERT_EQ(Op(read::kOpRelease, holder), 0);
    EXPECT_TRUE(RecordByteFree(path, record));
    ASSERT_EQ(Op(read::kOpSetFile, other), 0);
    ASSERT_EQ(Op(read::kOpNext, other), 0);
    other.record.assign(40, 'Z');
    EXPECT_EQ(Op(read::kOpPut, other), 0);
    Op(read::kOpClose, other);
    Op(read::kOpClose, holder);
    EXPECT_TRUE(RecordByteFree(path, record));
  }
}

}  // namespace
}  // namespace engine::write
