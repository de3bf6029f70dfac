// The engine-backed record source over a real table file: positioning by a
// key prefix from either end, fetching by key, error numbers, and a view
// with a range reading through it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/format/bulk_builder.h"
#include "engine/format/collation.h"
#include "engine/read/descriptors.h"
#include "engine/read/table_names.h"
#include "platform/errors/error_texts.h"
#include "platform/files/engine_source.h"
#include "platform/files/record_view.h"
#include "platform/values/text.h"

namespace platform {
namespace {

RecordLayout Layout() {
  return RecordLayout{FieldOf("T:PARENT", ValueType::kLong), FieldOf("T:ID", ValueType::kShort),
                      StringField("T:NAME", 6), DecimalField("T:AMOUNT", 7, 2)};
}

std::vector<SourceKey> Keys() {
  return {{"T:BYPARENT", {0, 2}, kKeyDup | kKeyOpt | kKeyNoCase},
          {"T:BYID", {1}, kKeyOpt | kKeyNoCase | kKeyPrimary}};
}

struct Row {
  int parent;
  int id;
  const char* name;
};

// Writes table file `path` (declared as Layout() and Keys()) holding `rows`.
void WriteTable(const std::string& path, const std::vector<Row>& rows) {
  engine::read::FileObject declared;
  EngineSource::Declare(Layout(), Keys(), &declared);
  engine::read::Descriptors d;
  engine::read::DeclarationError error;
  ASSERT_EQ(engine::read::BuildDescriptors(declared, &d, &error), 0);
  engine::format::BulkBuilder b;
  uint32_t table = 0;
  ASSERT_TRUE(engine::format::Ok(b.AddTable(engine::read::kDefaultTable, engine::read::ToDefinition(d), false,
                                            engine::format::DefaultCollation(), &table)));
  const RecordLayout layout = Layout();
  std::vector<uint8_t> record(layout.RecordSize());
  for (const Row& r : rows) {
    layout.RefAt(record.data(), 0).SetReal(r.parent);
    layout.RefAt(record.data(), 1).SetReal(r.id);
    layout.RefAt(record.data(), 2).SetText(r.name);
    layout.RefAt(record.data(), 3).SetText("1.50");
    uint32_t number = 0;
    ASSERT_TRUE(engine::format::Ok(b.AddRecord(table, record, {}, &number)));
  }
  engine::format::Bytes image;
  ASSERT_TRUE(engine::format::Ok(b.Finish(&image)));
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
}

class EngineSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/engine_source_XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    dir_ = templ;
    WriteTable(dir_ + "/T.RVK", {{2, 5, "delta"}, {1, 1, "alpha"}, {2, 3, "Bravo"}, {3, 9, "echo"},
                                 {2, 4, "bravo"}, {2, 7, "charly"}});
    source_.SetFileName(dir_ + "/T");
  }
  void TearDown() override {
    source_.Close();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string Name() { return std::string(Clip(source_.Field("T:NAME").GetText())); }

  std::string dir_;
  EngineSource source_{"T", Layout(), Keys()};
};

TEST_F(EngineSourceTest, PrefixPositionsFromBothEnds) {
  ASSERT_EQ(source_.Open(), kErrNone);
  source_.Field("T:PARENT").SetReal(2);
  source_.Field("T:NAME").SetText("zzz");  // ignored: only the first component is fixed
  ASSERT_EQ(source_.SetPrefix(0, 1), kErrNone);
  std::vector<std::string> names;
  while (source_.Next() == kErrNone && source_.Field("T:PARENT").GetReal() == 2) names.push_back(Name());
  // Case ignored; equal names in the order added.
  EXPECT_EQ(names, (std::vector<std::string>{"Bravo", "bravo", "charly", "delta"}));

  source_.ClearBuffer();
  source_.Field("T:PARENT").SetReal(2);
  ASSERT_EQ(source_.SetPrefixEnd(0, 1), kErrNone);
  ASSERT_EQ(source_.Previous(), kErrNone);
  EXPECT_EQ(Name(), "delta");
  ASSERT_EQ(source_.SetPrefixEnd(0, 0), kErrNone);
  ASSERT_EQ(source_.Previous(), kErrNone);
  EXPECT_EQ(Name(), "echo");
  ASSERT_EQ(source_.SetPrefix(kRecordOrder, 0), kErrNone);
  ASSERT_EQ(source_.Next(), kErrNone);
  EXPECT_EQ(Name(), "delta") << "record order starts with the first added";
}

TEST_F(EngineSourceTest, GetByKeyAndErrorNumbers) {
  source_.Field("T:ID").SetReal(3);
  EXPECT_EQ(source_.Get(1), kErrFileNotOpen);
  EXPECT_EQ(source_.Next(), kErrFileNotOpen);
  ASSERT_EQ(source_.Open(), kErrNone);
  ASSERT_EQ(source_.Get(1), kErrNone);
  EXPECT_EQ(Name(), "Bravo");
  EXPECT_EQ(source_.Field("T:AMOUNT").GetText(), "1.50");
  source_.Field("T:ID").SetReal(8);
  EXPECT_EQ(source_.Get(1), kErrRecordNotFound);
  EXPECT_EQ(source_.Get(7), kErrInvalidIndexString);
  EXPECT_EQ(source_.FindKey(" t:byid "), 1);
  ASSERT_EQ(source_.SetPrefix(1, 0), kErrNone);
  int read = 0;
  while (source_.Next() == kErrNone) ++read;
  EXPECT_EQ(read, 6);
  EXPECT_EQ(source_.Next(), kErrRecordNotAvailable);
}

TEST_F(EngineSourceTest, MissingFileAndWrongDeclarationAreRefused) {
  EngineSource missing("M", Layout(), Keys());
  missing.SetFileName(dir_ + "/NOPE");
  EXPECT_EQ(missing.Open(), kErrFileNotFound);
  RecordLayout other = Layout();
  other.Add(FieldOf("T:EXTRA", ValueType::kLong));
  EngineSource wrong("W", other, Keys());
  wrong.SetFileName(dir_ + "/T");
  EXPECT_NE(wrong.Open(), kErrNone);
  EXPECT_FALSE(wrong.IsOpen());
}

// Another process's commit holds the writer range (every reader byte) while
// it writes; a read of the fully shared file waits for it to finish.
TEST_F(EngineSourceTest, ReadWaitsWhileAnotherProcessCommits) {
  const int fd = ::open((dir_ + "/T.RVK").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  struct flock range {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_start = 0x80000000ll;  // the lock area; reader bytes 0..1022
  range.l_len = 1023;
  ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &range), 0);
  constexpr auto kHeld = std::chrono::milliseconds(300);
  std::thread commit([&] {
    std::this_thread::sleep_for(kHeld);
    struct flock off = range;
    off.l_type = F_UNLCK;
    ::fcntl(fd, F_OFD_SETLK, &off);
  });
  const auto start = std::chrono::steady_clock::now();
  const int opened = source_.Open();
  source_.Field("T:ID").SetReal(3);
  const int got = opened == kErrNone ? source_.Get(1) : opened;
  const auto took = std::chrono::steady_clock::now() - start;
  commit.join();
  ::close(fd);
  ASSERT_EQ(got, kErrNone);
  EXPECT_EQ(Name(), "Bravo");
  EXPECT_GE(took, kHeld - std::chrono::milliseconds(20));
}

// What the operations cost the file, by open mode: on a fully shared file
// every operation that reads a page takes the header lock and reads the
// header once; deny-write takes no lock and keeps the header copy of the
// open. Pages stay cached while the file does not change (this small file's
// one page was read by the open).
TEST_F(EngineSourceTest, FileCostsFollowTheOpenMode) {
  struct Case {
    int mode;
    bool shared;
  };
  for (const Case c : {Case{0x40, true}, Case{0x20, false}}) {
    SCOPED_TRACE(c.mode);
    EngineSource source("T", Layout(), Keys());
    source.SetFileName(dir_ + "/T");
    source.SetOpenMode(c.mode);
    ASSERT_EQ(source.Open(), kErrNone);
    ASSERT_EQ(source.SetPrefix(1, 0), kErrNone);  // positions only: no page read
    EXPECT_EQ(source.Operations().header_locks, 0);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(source.Next(), kErrNone);
    source.Field("T:ID").SetReal(9);
    ASSERT_EQ(source.Get(1), kErrNone);
    const OperationCounts first = source.Operations();
    EXPECT_EQ(first.header_locks, c.shared ? 4 : 0);
    EXPECT_EQ(first.header_reads, c.shared ? 4 : 0);
    // The same reads again come from the cache.
    ASSERT_EQ(source.SetPrefix(1, 0), kErrNone);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(source.Next(), kErrNone);
    EXPECT_EQ(source.Operations().page_reads, first.page_reads);
    EXPECT_EQ(source.Operations().header_locks, c.shared ? 7 : 0);
    source.Close();
  }
}

TEST_F(EngineSourceTest, ViewReadsTheRangeOfAParent) {
  ASSERT_EQ(source_.Open(), kErrNone);
  int32_t parent = 2;
  RecordView view(&source_);
  ASSERT_EQ(view.AddSortOrder("T:BYPARENT"), kErrNone);
  ASSERT_EQ(view.AddRange("T:PARENT", VarRef::Long(&parent)), kErrNone);
  HeldValue first, last;
  ASSERT_EQ(view.ReadLimits(source_.Field("T:NAME"), &first, &last), kErrNone);
  EXPECT_EQ(Clip(first.Ref().GetText()), "Bravo");
  EXPECT_EQ(Clip(last.Ref().GetText()), "delta");
  ASSERT_EQ(view.Reset(), kErrNone);
  std::vector<std::string> names;
  while (view.Next() == kViewRecord) names.push_back(Name());
  EXPECT_EQ(names, (std::vector<std::string>{"Bravo", "bravo", "charly", "delta"}));
  parent = 4;
  ASSERT_EQ(view.Reset(), kErrNone);
  EXPECT_EQ(view.Next(), kViewEnd);
}

// Names that differ only in case, accented letters included (Windows-1252:
// "\xE9mile" is "émile", "\xC6r\xF8" is "Ærø"), are one value of a key that
// ignores case: a view's range over such a value delivers exactly the
// records the engine's key holds for it, and a fetch by the key finds them.
TEST_F(EngineSourceTest, AccentedNamesIgnoringCaseAgreeWithTheKey) {
  const std::string path = dir_ + "/ACCENTS.RVK";
  WriteTable(path, {{5, 10, "\xE9mile"}, {5, 11, "Emile"}, {5, 12, "\xC9MILE"}, {5, 13, "\xE6R\xD8"},
                    {5, 14, "zed"}, {5, 15, "\xC6r\xF8"}, {5, 16, "\xC9mile"}, {6, 17, "\xE9mile"}});
  EngineSource source("A", Layout(), Keys());
  source.SetFileName(dir_ + "/ACCENTS");
  ASSERT_EQ(source.Open(), kErrNone);
  struct Case {
    const char* name;
    std::vector<int> ids;  // in the key's order (equal values by record number)
  };
  const Case cases[] = {
      {"\xC9MILE", {10, 12, 16}},
      {"\xE9mile", {10, 12, 16}},
      {"emile", {11}},  // an unaccented E is another letter
      {"\xC6R\xD8", {13, 15}},
      {"\xE6r\xF8  ", {13, 15}},
      {"\xC6", {}},
  };
  int32_t parent = 5;
  char name[6];
  RecordView view(&source);
  ASSERT_EQ(view.AddSortOrder("t:byparent"), kErrNone);
  ASSERT_EQ(view.AddRange("T:PARENT", VarRef::Long(&parent)), kErrNone);
  ASSERT_EQ(view.AddRange("T:NAME", VarRef::String(name, sizeof name)), kErrNone);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VarRef::String(name, sizeof name).SetText(c.name);
    ASSERT_EQ(view.Reset(), kErrNone);
    std::vector<int> ids;
    while (view.Next() == kViewRecord) ids.push_back(static_cast<int>(source.Field("T:ID").GetReal()));
    EXPECT_EQ(ids, c.ids) << "through the view";
    source.ClearBuffer();
    source.Field("T:PARENT").SetReal(parent);
    source.Field("T:NAME").SetText(c.name);
    if (c.ids.empty()) {
      EXPECT_EQ(source.Get(0), kErrRecordNotFound);
    } else {
      ASSERT_EQ(source.Get(0), kErrNone) << "through the key";
      EXPECT_EQ(source.Field("T:ID").GetReal(), c.ids.front());
    }
  }
  source.Close();
}

}  // namespace
}  // namespace platform
