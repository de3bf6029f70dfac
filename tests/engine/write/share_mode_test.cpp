// Share modes between processes: a second process whose open would do what
// the first one's denies, or deny what the first one does, gets "Access
// Denied" (5) and changes nothing; the first one's records stay as they
// were. Each case runs the contender in a process of its own (forked before
// the holder opens anything, so it inherits no open file).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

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
using read::kAccessRead;
using read::kAccessReadWrite;
using read::kDenyAll;
using read::kDenyNone;
using read::kDenyRead;
using read::kDenyWrite;

// A process that waits for a byte on a pipe, runs `work` and exits with its
// result (which must fit an exit status).
class Contender {
 public:
  template <class F>
  explicit Contender(F work) {
    int go[2];
    if (::pipe(go) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(go[1]);
      char c = 0;
      const bool started = ::read(go[0], &c, 1) == 1;
      ::alarm(60);  // a hang fails the case instead of the run
      ::_exit(started ? work() : 120);
    }
    ::close(go[0]);
    go_ = go[1];
  }
  // Lets it run and answers its exit status (-1 when it did not exit).
  int Run() {
    if (pid_ <= 0) return -1;
    const char c = 1;
    if (::write(go_, &c, 1) != 1) return -1;
    ::close(go_);
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_ || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

 private:
  pid_t pid_ = -1;
  int go_ = -1;
};

// The contender's open, and when it is granted an ADD: the open's error, or
// 100 + the ADD's error when the ADD failed.
int OpenAndAdd(const std::string& name, int mode) {
  ItemsTable t(name, false);
  if (int e = t.Open(mode); e != 0) return e;
  if ((mode & 3) == 0) return 0;
  t.Set(900, "contender");
  if (int e = t.Op(read::kOpAdd); e != 0) return 100 + e;
  return 0;
}

struct ShareCase {
  const char* what;
  int holder;
  int contender;
  int expected;  // the contender's result
};
void PrintTo(const ShareCase& c, std::ostream* os) { *os << c.what; }

class ShareModePairs : public ::testing::TestWithParam<ShareCase> {};

TEST_P(ShareModePairs, ContenderIsRefusedOrAdmitted) {
  const ShareCase& c = GetParam();
  TempDir dir;
  const std::string name = dir.File("share.rvk") + "\\!ITEMS";
  {
    ItemsTable t(name, false);
    ASSERT_EQ(t.Op(read::kOpCreate), 0);
    ASSERT_EQ(t.Open(kAccessReadWrite | kDenyNone), 0);
    t.Set(1, "first");
    ASSERT_EQ(t.Op(read::kOpAdd), 0);
  }
  Contender contender([&] { return OpenAndAdd(name, c.contender); });

  ItemsTable holder(name, false);
  ASSERT_EQ(holder.Open(c.holder), 0);
  EXPECT_EQ(contender.Run(), c.expected) << c.what;
  if ((c.holder & 3) != 0) {
    // The holder writes on: a refused contender lost nothing and an admitted
    // one's record stays beside the holder's.
    holder.Set(2, "second");
    ASSERT_EQ(holder.Op(read::kOpAdd), 0);
  }
  holder.Close();
  std::vector<std::int32_t> ids;
  for (const Row& r : ReadInOrder(name, 0, false)) ids.push_back(r.id);
  std::vector<std::int32_t> expected{1};
  if ((c.holder & 3) != 0) expected.push_back(2);
  if (c.expected == 0 && (c.contender & 3) != 0) expected.push_back(900);
  EXPECT_EQ(ids, expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShareModePairs,
    ::testing::Values(
        ShareCase{"deny all keeps a writer out", kAccessReadWrite | kDenyAll, kAccessReadWrite | kDenyNone, 5},
        ShareCase{"deny all keeps a reader out", kAccessReadWrite | kDenyAll, kAccessRead | kDenyNone, 5},
        ShareCase{"deny write keeps a shared writer out", kAccessReadWrite | kDenyWrite, kAccessReadWrite | kDenyNone, 5},
        ShareCase{"deny write keeps a deny-write writer out", kAccessReadWrite | kDenyWrite,
                  kAccessReadWrite | kDenyWrite, 5},
        ShareCase{"deny write admits a shared reader", kAccessReadWrite | kDenyWrite, kAccessRead | kDenyNone, 0},
        ShareCase{"a reader cannot deny the holder's writing", kAccessReadWrite | kDenyNone,
                  kAccessRead | kDenyWrite, 5},
        ShareCase{"two readers may both deny writing", kAccessRead | kDenyWrite, kAccessRead | kDenyWrite, 0},
        ShareCase{"a deny-write reader keeps a writer out", kAccessRead | kDenyWrite, kAccessReadWrite | kDenyNone, 5},
        ShareCase{"a shared reader admits a deny-write writer", kAccessRead | kDenyNone,
                  kAccessReadWrite | kDenyWrite, 0},
        ShareCase{"shared writers admit each other", kAccessReadWrite | kDenyNone, kAccessReadWrite | kDenyNone, 0},
        ShareCase{"deny read keeps a reader out", kAccessRead | kDenyRead, kAccessRead | kDenyNone, 5},
        ShareCase{"a reader cannot deny the holder's reading", kAccessRead | kDenyNone, kAccessRead | kDenyRead, 5},
        ShareCase{"a mode naming no sharing shares all", kAccessReadWrite, kAccessReadWrite | kDenyNone, 0}));

// The refusal lasts as long as the holder's open: after its CLOSE (or its
// end) the same open is granted.
TEST(ShareModes, RefusalEndsWithTheHoldersOpen) {
  TempDir dir;
  const std::string name = dir.File("share.rvk") + "\\!ITEMS";
  {
    ItemsTable t(name, false);
    ASSERT_EQ(t.Op(read::kOpCreate), 0);
  }
  Contender refused([&] { return OpenAndAdd(name, kAccessReadWrite | kDenyNone); });
  // The whole-file check reads too: it is kept out the same way.
  Contender check_refused([&] {
    read::CheckReport report;
    return entry::CheckFile(dir.File("share.rvk"), "", &report);
  });
  Contender admitted([&] { return OpenAndAdd(name, kAccessReadWrite | kDenyNone); });
  {
    ItemsTable holder(name, false);
    ASSERT_EQ(holder.Open(kAccessReadWrite | kDenyAll), 0);
    EXPECT_EQ(refused.Run(), 5);
    EXPECT_EQ(check_refused.Run(), 5);
  }
  EXPECT_EQ(admitted.Run(), 0);
}

// Two tables of one file in one process share its handle: a second open
// with another mode widens the process's registration, and is refused when
// another process's open forbids the wider one.
TEST(ShareModes, WideningInsideAProcessIsCheckedAgainstOthers) {
  TempDir dir;
  const std::string name = dir.File("share.rvk") + "\\!ITEMS";
  {
    ItemsTable t(name, false);
    ASSERT_EQ(t.Op(read::kOpCreate), 0);
  }
  // The other process opens for reading, denying writes, and keeps the file
  // open until it is told to end.
  int hold[2], ready[2];
  ASSERT_EQ(::pipe(hold), 0);
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t other = ::fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    ::close(hold[1]);
    ::close(ready[0]);
    ::alarm(60);
    ItemsTable t(name, false);
    const char opened = static_cast<char>(t.Open(kAccessRead | kDenyWrite));
    if (::write(ready[1], &opened, 1) != 1) ::_exit(1);
    char c = 0;
    (void)::read(hold[0], &c, 1);
    ::_exit(0);
  }
  ::close(hold[0]);
  ::close(ready[1]);
  char opened = -1;
  ASSERT_EQ(::read(ready[0], &opened, 1), 1);
  ASSERT_EQ(opened, 0);

  ItemsTable reader(name, false);
  EXPECT_EQ(reader.Open(kAccessRead | kDenyNone), 0);
  ItemsTable writer(name, false);
  EXPECT_EQ(writer.Open(kAccessReadWrite | kDenyNone), 5);
  // The refused widening left the reading open as it was.
  EXPECT_EQ(reader.Op(read::kOpSetFile), 0);
  ::close(hold[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(other, &status, 0), other);
  reader.Close();
  EXPECT_EQ(writer.Open(kAccessReadWrite | kDenyNone), 0);
}

// REMOVE of a file's last table deletes the file, but not under another
// process that has it open (that process may be adding a table of its own
// to it): the file then stays, without tables, and stays sound.
TEST(ShareModes, RemovingTheLastTableKeepsAFileAnotherProcessHasOpen) {
  TempDir dir;
  const std::string path = dir.File("share.rvk");
  const std::string name = path + "\\!ITEMS";
  {
    ItemsTable t(name, false);
    ASSERT_EQ(t.Op(read::kOpCreate), 0);
  }
  int hold[2], ready[2];
  ASSERT_EQ(::pipe(hold), 0);
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t other = ::fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    ::close(hold[1]);
    ::close(ready[0]);
    ::alarm(60);
    ItemsTable t(name, false);
    const char opened = static_cast<char>(t.Open(kAccessRead | kDenyNone));
    if (::write(ready[1], &opened, 1) != 1) ::_exit(1);
    char c = 0;
    (void)::read(hold[0], &c, 1);
    ::_exit(0);
  }
  ::close(hold[0]);
  ::close(ready[1]);
  char opened = -1;
  ASSERT_EQ(::read(ready[0], &opened, 1), 1);
  ASSERT_EQ(opened, 0);
  {
    ItemsTable t(name, false);
    EXPECT_EQ(t.Op(read::kOpRemove), 0);
  }
  ::close(hold[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(other, &status, 0), other);
  read::CheckReport report;
  ASSERT_EQ(entry::CheckFile(path, "", &report), 0);
  EXPECT_TRUE(report.ok());
  EXPECT_TRUE(report.tables.empty());
  // Alone, the same REMOVE deletes the file.
  {
    ItemsTable t(name, false);
    ASSERT_EQ(t.Op(read::kOpCreate), 0);
    EXPECT_EQ(t.Op(read::kOpRemove), 0);
  }
  EXPECT_EQ(::access(path.c_str(), F_OK), -1);
}

}  // namespace
}  // namespace engine::write
