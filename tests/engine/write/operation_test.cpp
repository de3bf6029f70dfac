// The writing side's operations through the engine's operation entry, with
// a second process (fork): a record held by one process makes the other's
// timed hold fail with 43 until RELEASE, and a table lock makes LOCKfilesec
// give up with 32.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "engine/read/codes.h"
#include "engine/entry/entry.h"
#include "tests/engine/write/fixtures.h"

namespace engine::write {
namespace {

using namespace testing;
using read::FileObject;
using read::OperationArgs;

FileObject Declared(const std::string& path) {
  FileObject f;
  f.declared_name = path + "\\!T";
  read::FieldDecl d;
  d.type = 18;
  d.label = "T:TEXT";
  d.element_size = 40;
  d.picture = "@s40";
  f.fields.push_back(d);
  return f;
}

int Op(int code, FileObject& f, std::int64_t number = 0) {
  OperationArgs a;
  a.number = number;
  entry::Operation(code, f, a);
  return f.errors.error;
}

// One byte through a pipe, to step the two processes in turn.
void Signal(int fd) {
  const char c = 1;
  ASSERT_EQ(::write(fd, &c, 1), 1);
}
bool Await(int fd) {
  char c = 0;
  return ::read(fd, &c, 1) == 1;
}

TEST(Operations, HoldsAndTableLocksAcrossProcesses) {
  TempDir dir;
  const std::string path = dir.File("t.rvk");
  WriteFile(path, BuildTextTable(40, 10).image);
  int to_child[2], to_parent[2];
  ASSERT_EQ(::pipe(to_child), 0);
  ASSERT_EQ(::pipe(to_parent), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The other process: holds the first record, then locks the table.
    FileObject f = Declared(path);
    int ok = Op(read::kOpOpen, f, read::kAccessReadWrite | read::kDenyNone) == 0;
    ok = ok && Op(read::kOpSetFile, f) == 0 && Op(read::kOpHoldFile, f) == 0 && Op(read::kOpNext, f) == 0;
    Signal(to_parent[1]);
    Await(to_child[0]);
    ok = ok && Op(read::kOpRelease, f) == 0;
    ok = ok && Op(read::kOpLockFile, f) == 0;
    Signal(to_parent[1]);
    Await(to_child[0]);
    Op(read::kOpUnlock, f);
    Op(read::kOpClose, f);
    ::_exit(ok ? 0 : 1);
  }
  FileObject f = Declared(path);
  ASSERT_EQ(Op(read::kOpOpen, f, read::kAccessReadWrite | read::kDenyNone), 0);
  ASSERT_TRUE(Await(to_parent[0]));
  // The child holds the first record: a hold of it for one second fails.
  ASSERT_EQ(Op(read::kOpSetFile, f), 0);
  ASSERT_EQ(Op(read::kOpHoldFileSec, f, 1), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Op(read::kOpNext, f), read::kErrHeld);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
  // A read without a hold is not blocked by it.
  ASSERT_EQ(Op(read::kOpSetFile, f), 0);
  EXPECT_EQ(Op(read::kOpNext, f), 0);
  Signal(to_child[1]);
  ASSERT_TRUE(Await(to_parent[0]));
  // Released: the hold succeeds; the child's table lock now makes a timed
  // table lock give up.
  ASSERT_EQ(Op(read::kOpSetFile, f), 0);
  ASSERT_EQ(Op(read::kOpHoldFileSec, f, 1), 0);
  EXPECT_EQ(Op(read::kOpNext, f), 0);
  EXPECT_EQ(Op(read::kOpRelease, f), 0);
  EXPECT_EQ(Op(read::kOpLockFileSec, f, 1), read::kErrFileLocked);
  Signal(to_child[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Op(read::kOpLockFileSec, f, 1), 0);
  EXPECT_EQ(Op(read::kOpUnlock, f), 0);
  EXPECT_EQ(Op(read::kOpClose, f), 0);
}

}  // namespace
}  // namespace engine::write
