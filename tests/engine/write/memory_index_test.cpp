// Indexes declared without components: unusable (46) until BUILDdyn gives
// them components, then read like any key (SET, NEXT, PREVIOUS, GETfilekey,
// RECORDSkey) while nothing of them reaches the table file; component texts
// and their errors; duplicates in a unique one; rebuilding; a deferred
// BUILDdyn remembering its component text; CLOSE discarding them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "engine/read/codes.h"
#include "engine/read/file_check.h"
#include "engine/write/build_filter.h"
#include "engine/write/deferred_build.h"
#include "engine/entry/entry.h"
#include "tests/engine/write/fixtures.h"

namespace engine::write::testing {
namespace {

using read::kOk;

struct Person {
  std::int32_t id;
  std::string name;
  std::string city;
  bool operator==(const Person&) const = default;
};

// PEOPLE: ID LONG @0, NAME STRING(10) @4, CITY STRING(10) @14. Key 0 unique
// on ID; key 1 an index without components allowing duplicates; key 2 a
// unique index without components.
class People {
 public:
  explicit People(const std::string& name) {
    file.declared_name = name;
    auto field = [](std::uint8_t type, std::uint32_t offset, const char* name, std::uint32_t size) {
      read::FieldDecl f;
      f.type = type;
      f.offset = offset;
      f.label = std::string("PEO:") + name;
      f.external_name = name;  // component texts name fields by this name
      f.element_size = size;
      return f;
    };
    file.fields = {field(6, 0, "ID", 4), field(18, 4, "NAME", 10), field(18, 14, "CITY", 10)};
    read::KeyDecl id;
    id.label = "PEO:KEYID";
    id.components = {1};
    read::KeyDecl any;
    any.label = "PEO:DYN";
    any.index = true;
    any.duplicates = true;
    read::KeyDecl unique;
    unique.label = "PEO:DYNUNIQUE";
    unique.index = true;
    file.keys = {id, any, unique};
    file.record.assign(24, 0);
  }
  ~People() {
    if (file.state_flags & read::kStateOpen) Op(read::kOpClose);
  }
  int Op(int code, int key = -1, const std::string& text = {}, std::int64_t number = 0) {
    read::OperationArgs args;
    args.key = key;
    args.text = text;
    args.number = number;
    entry::Operation(code, file, args);
    return file.errors.error;
  }
  void Set(const Person& p) {
    file.record.assign(24, ' ');
    std::memcpy(file.record.data(), &p.id, 4);
    std::memcpy(file.record.data() + 4, p.name.data(), std::min<std::size_t>(10, p.name.size()));
    std::memcpy(file.record.data() + 14, p.city.data(), std::min<std::size_t>(10, p.city.size()));
  }
  Person Get() const {
    Person p;
    std::memcpy(&p.id, file.record.data(), 4);
    auto text = [&](std::size_t at) {
      std::string s(file.record.begin() + at, file.record.begin() + at + 10);
      return s.substr(0, s.find_last_not_of(' ') + 1);
    };
    p.name = text(4);
    p.city = text(14);
    return p;
  }
  // Every record through key k, forwards or backwards.
  std::vector<Person> Walk(int k, bool backwards) {
    std::vector<Person> out;
    if (Op(read::kOpSetKey, k) != kOk) return out;
    while (Op(backwards ? read::kOpPrevious : read::kOpNext) == kOk) out.push_back(Get());
    return out;
  }
  read::FileObject file;
};

const std::vector<Person> kPeople = {
    {1, "MILLER", "BOSTON"}, {2, "ADAMS", "DENVER"}, {3, "MILLER", "AUSTIN"},
    {4, "BAKER", "CHICAGO"}, {5, "ADAMS", "ATLANTA"}, {6, "ZIMMER", "BOSTON"},
};

class MemoryIndex : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(t.Op(read::kOpCreate), kOk);
    ASSERT_EQ(t.Op(read::kOpOpen, -1, {}, read::kAccessReadWrite | read::kDenyWrite), kOk);
    for (const Person& p : kPeople) {
      t.Set(p);
      ASSERT_EQ(t.Op(read::kOpAdd), kOk);
    }
  }
  TempDir dir;
  std::string path = dir.File("people.rvk");
  People t{path + "\\!PEOPLE"};
};

TEST_F(MemoryIndex, UnusableUntilBuiltAndDiscardedAtClose) {
  for (int code : {read::kOpSetKey, read::kOpGetFileKey, read::kOpRecordsKey})
    EXPECT_EQ(t.Op(code, 1), read::kErrRebuildKey) << "operation " << code;
  ASSERT_EQ(t.Op(read::kOpBuildDyn, 1, "NAME"), kOk);
  EXPECT_EQ(t.Op(read::kOpSetKey, 1), kOk);
  EXPECT_EQ(t.Op(read::kOpSetKey, 2), read::kErrRebuildKey) << "each index is built on its own";
  ASSERT_EQ(t.Op(read::kOpClose), kOk);
  ASSERT_EQ(t.Op(read::kOpOpen, -1, {}, read::kAccessReadWrite | read::kDenyWrite), kOk);
  EXPECT_EQ(t.Op(read::kOpSetKey, 1), read::kErrRebuildKey);
}

TEST_F(MemoryIndex, ComponentTextsGiveTheOrder) {
  struct Case {
    const char* text;
    int result;
    // The expected order as a comparison of (name, city): signs per field.
    int name_sign, city_sign;
  };
  const Case cases[] = {
      {"-NAME,+CITY", kOk, -1, +1},
      {"NAME, CITY", kOk, +1, +1},        // a blank after the comma is allowed
      {"  +city,-Name", kOk, 0, +1},      // city first; case of names ignored
      {"NAME ,CITY", read::kErrBadIndexString, 0, 0},  // a blank before the comma is not
      {"", read::kErrBadIndexString, 0, 0},
      {"NAME,ZIP", read::kErrBadIndexString, 0, 0},
  };
  std::vector<Person> built;  // the order of the last good build
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(t.Op(read::kOpBuildDyn, 1, c.text), c.result);
    if (c.result != kOk) {
      EXPECT_EQ(t.Walk(1, false), built) << "a refused text leaves the index as it was";
      continue;
    }
    std::vector<Person> expected = kPeople;
    std::stable_sort(expected.begin(), expected.end(), [&](const Person& a, const Person& b) {
      if (c.name_sign == 0) {  // "+city,-name"
        if (a.city != b.city) return a.city < b.city;
        return a.name > b.name;
      }
      if (a.name != b.name) return c.name_sign > 0 ? a.name < b.name : a.name > b.name;
      return a.city < b.city;
    });
    EXPECT_EQ(t.Walk(1, false), expected);
    built = expected;
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(t.Walk(1, true), expected);
  }
}

TEST_F(MemoryIndex, ReadsLikeAnyKeyWhileTheFileStaysUntouched) {
  ASSERT_EQ(t.Op(read::kOpClose), kOk);
  ASSERT_EQ(t.Op(read::kOpOpen, -1, {}, read::kAccessReadWrite | read::kDenyWrite), kOk);
  const format::Bytes before = ReadFile(path);
  ASSERT_EQ(t.Op(read::kOpBuildDyn, 1, "CITY,NAME"), kOk);
  EXPECT_EQ(t.Op(read::kOpRecordsKey, 1), kOk);
  read::OperationArgs count;
  count.key = 1;
  EXPECT_EQ(entry::Operation(read::kOpRecordsKey, t.file, count), static_cast<std::int64_t>(kPeople.size()));
  // Fetch by key value, then go on in key order from there.
  t.Set({0, "MILLER", "BOSTON"});
  ASSERT_EQ(t.Op(read::kOpGetFileKey, 1), kOk);
  EXPECT_EQ(t.Get(), kPeople[0]);
  t.Set({0, "ZIMMER", "BOSTON"});
  ASSERT_EQ(t.Op(read::kOpSetKeyKey, 1), kOk);
  ASSERT_EQ(t.Op(read::kOpNext), kOk);
  EXPECT_EQ(t.Get(), kPeople[5]);
  ASSERT_EQ(t.Op(read::kOpNext), kOk);
  EXPECT_EQ(t.Get(), kPeople[3]) << "CHICAGO follows BOSTON";
  t.Set({0, "NOBODY", "PARIS"});
  EXPECT_EQ(t.Op(read::kOpGetFileKey, 1), read::kErrNotFound);
  ASSERT_EQ(t.Op(read::kOpClose), kOk);
  EXPECT_EQ(ReadFile(path), before) << "an in-memory index writes nothing";
  read::CheckReport report;
  ASSERT_EQ(entry::CheckFile(path, "", &report), 0);
  EXPECT_TRUE(report.ok());
}

TEST_F(MemoryIndex, UniqueIndexKeepsTheFirstOfEqualValuesAndRebuildsAfresh) {
  EXPECT_EQ(t.Op(read::kOpBuildDyn, 2, "NAME"), read::kErrDuplicateKey);
  std::vector<std::string> names;
  for (const Person& p : t.Walk(2, false)) names.push_back(p.name);
  EXPECT_EQ(names, (std::vector<std::string>{"ADAMS", "BAKER", "MILLER", "ZIMMER"}));
  EXPECT_EQ(t.Walk(2, false)[0].id, 2) << "the lower record number of equal values";
  // A record added later is not kept in the index until it is built again.
  t.Set({7, "YOUNG", "BOSTON"});
  ASSERT_EQ(t.Op(read::kOpAdd), kOk);
  EXPECT_EQ(t.Walk(2, false).size(), 4u);
  ASSERT_EQ(t.Op(read::kOpBuildDyn, 2, "-ID"), kOk);
  const std::vector<Person> rebuilt = t.Walk(2, false);
  ASSERT_EQ(rebuilt.size(), 7u);
  EXPECT_EQ(rebuilt.front().id, 7);
  EXPECT_EQ(rebuilt.back().id, 1);
}

class RecordingPoster : public BuildWindow {
 public:
  bool Post(int, read::FileObject* file) override {
    posted.push_back(file);
    return true;
  }
  std::int64_t Send(int, std::int64_t) override { return 0; }
  std::vector<read::FileObject*> posted;
};

TEST_F(MemoryIndex, DeferredBuildDynRemembersItsComponents) {
  RecordingPoster window;
  SetBuildWindow(&window);
  read::OperationArgs property;
  property.property = kPropertyBuildGranularity;
  property.text = "100";
  entry::Operation(read::kOpSetProperty, t.file, property);
  ASSERT_EQ(t.Op(read::kOpBuildDyn, 1, "-CITY"), kOk);
  EXPECT_EQ(window.posted, std::vector<read::FileObject*>{&t.file});
  EXPECT_EQ(t.Op(read::kOpSetKey, 1), read::kErrRebuildKey) << "not built yet";
  EXPECT_EQ(t.Op(read::kOpBuildEvent), kOk);
  SetBuildWindow(nullptr);
  const std::vector<Person> walked = t.Walk(1, false);
  ASSERT_EQ(walked.size(), kPeople.size());
  EXPECT_EQ(walked.front().city, "DENVER");
  EXPECT_EQ(walked.back().city, "ATLANTA");
}

// BUILDdynfilter on an index without components: only the records the
// filter lets through are in it (in memory; the file stays as it was), a
// text the compiler refuses gives its error and leaves the index as built.
// A record is left out when the filter expression holds for it.
TEST_F(MemoryIndex, FilteredBuildIndexesOnlyTheRecordsLetThrough) {
  ASSERT_EQ(t.Op(read::kOpClose), kOk);
  ASSERT_EQ(t.Op(read::kOpOpen, -1, {}, read::kAccessReadWrite | read::kDenyWrite), kOk);
  const format::Bytes before = ReadFile(path);
  auto build = [&](const std::string& components, const std::string& filter) {
    read::OperationArgs args;
    args.key = 1;
    args.text = components;
    args.result = filter;
    entry::Operation(read::kOpBuildDynFilter, t.file, args);
    return t.file.errors.error;
  };
  std::vector<Person> expected;
  for (const Person& p : kPeople)
    if (p.city != "BOSTON") expected.push_back(p);
  std::stable_sort(expected.begin(), expected.end(), [](const Person& a, const Person& b) { return a.name < b.name; });
  ASSERT_EQ(build("NAME", "CITY = 'BOSTON'"), kOk);
  EXPECT_EQ(t.Walk(1, false), expected);
  read::OperationArgs count;
  count.key = 1;
  EXPECT_EQ(entry::Operation(read::kOpRecordsKey, t.file, count), static_cast<std::int64_t>(expected.size()));

  EXPECT_EQ(build("CITY", "ZIP=1"), read::kErrBadIndexString);
  EXPECT_NE(t.file.errors.file_error_message.find("Invalid filter \"ZIP=1\""), std::string::npos)
      << t.file.errors.file_error_message;
  EXPECT_EQ(t.Walk(1, false), expected) << "a refused filter leaves the index as it was";
  // An empty filter indexes every record.
  ASSERT_EQ(build("NAME", ""), kOk);
  EXPECT_EQ(t.Walk(1, false).size(), kPeople.size());
  ASSERT_EQ(t.Op(read::kOpClose), kOk);
  EXPECT_EQ(ReadFile(path), before) << "an in-memory index writes nothing";
}

}  // namespace
}  // namespace engine::write::testing
