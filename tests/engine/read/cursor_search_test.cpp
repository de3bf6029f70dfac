// Searches that start from a cursor (the shortcut next to the cursor's entry,
// the search inside the cursor's leaf) give exactly what a search from the
// root gives, whatever the cursor's history and whether its page is cached.
#include <gtest/gtest.h>

#include <random>

#include "engine/format/entry.h"
#include "engine/read/file_context.h"
#include "engine/read/table_reader.h"
#include "engine/read/table_state.h"
#include "tests/engine/read/fixtures.h"

namespace engine::read {
namespace {

using namespace testing;
using format::Bytes;
using format::Entry;

enum class Search { kExact, kNext, kPrev };

// Every key part of the file in order (from the root each time).
std::vector<Bytes> AllKeys(FileContext& c) {
  std::vector<Bytes> keys;
  Entry e;
  Bytes at;
  while (c.FindNext(at, &e)) {
    at.assign(e.key().begin(), e.key().end());
    keys.push_back(at);
  }
  return keys;
}

struct Outcome {
  bool found = false;
  Bytes key;
  bool operator==(const Outcome&) const = default;
};

Outcome SearchOnce(FileContext& c, Search s, const Bytes& probe, Cursor* cursor) {
  Entry e;
  Outcome o;
  o.found = s == Search::kExact   ? c.FindExact(probe, &e, cursor)
            : s == Search::kNext ? c.FindNext(probe, &e, cursor)
                                 : c.FindPrev(probe, &e, cursor);
  if (o.found) o.key.assign(e.key().begin(), e.key().end());
  return o;
}

// Probes at, just after and just before stored keys, walked in steps like
// scans (one or two entries either way), short jumps and random jumps; other
// reads in between push the cursor's page out of the cache now and then.
TEST(CursorSearch, AgreesWithSearchFromTheRoot) {
  TempDir dir;
  format::BulkOptions options;
  options.fill_target = 400;  // many small leaves: steps cross leaf edges often
  const CustomerFile f = MakeCustomerFile(dir, "walk.rvk", 1200, options);
  TableReader reader(ReadHalfAlone()), other(ReadHalfAlone());
  ASSERT_EQ(reader.Open(f.path + "\\!CUSTOMER"), 0);
  ASSERT_EQ(other.Open(f.path + "\\!CUSTOMER"), 0);
  FileContext& c = *reader.file().state->file;
  ASSERT_EQ(c.ValidateHeader(), 0);
  const std::vector<Bytes> keys = AllKeys(c);
  ASSERT_GT(keys.size(), 3000u);

  std::mt19937 random(11);
  for (const int max_step : {1, 2, 3, 40, 0}) {  // 0: random jumps
    SCOPED_TRACE(max_step);
    Cursor cursor;
    std::size_t at = random() % keys.size();
    for (int step = 0; step < 6000; ++step) {
      if (max_step == 0) {
        at = random() % keys.size();
      } else {
        const int delta = static_cast<int>(random() % (2 * max_step + 1)) - max_step;
        at = static_cast<std::size_t>(std::clamp<long>(static_cast<long>(at) + delta, 0,
                                                        static_cast<long>(keys.size()) - 1));
      }
      Bytes probe = keys[at];
      switch (random() % 4) {
        case 0: probe.push_back(0); break;   // just after the key
        case 1:                              // just before it (or the empty key)
          if (!probe.empty()) probe.pop_back();
          break;
        default: break;                      // the key itself
      }
      const auto s = static_cast<Search>(random() % 3);
      const Outcome expected = SearchOnce(c, s, probe, nullptr);
      const Outcome got = SearchOnce(c, s, probe, &cursor);
      ASSERT_EQ(got, expected) << "step " << step << " search " << static_cast<int>(s);
      if (got.found) {
        ASSERT_TRUE(cursor.placed);
        ASSERT_EQ(cursor.key, got.key) << "the cursor stands on the entry found";
      }
      if (random() % 50 == 0) {
        for (int i = 0; i < 40; ++i) {
          ASSERT_EQ(other.GetByPointer(f.record_numbers[random() % f.record_numbers.size()]), 0);
        }
      }
    }
  }
  c.EndOperation();
}

// A sequential read in key order walks every key entry and its data record
// by the shortcuts; both directions return every record once and in order.
TEST(CursorSearch, KeyOrderScansBothWaysAreComplete) {
  TempDir dir;
  format::BulkOptions options;
  options.fill_target = 400;
  const CustomerFile f = MakeCustomerFile(dir, "scan.rvk", 900, options);
  TableReader reader(ReadHalfAlone());
  ASSERT_EQ(reader.Open(f.path + "\\!CUSTOMER"), 0);
  for (const int order : {0, 1}) {
    reader.SetOrder(order);
    std::vector<std::string> forward, backward;
    for (int e = reader.First(); e == 0; e = reader.Next())
      forward.push_back(reader.Field("CUS:NAME").text + "/" + reader.Field("CUS:CUSTNO").text);
    EXPECT_EQ(reader.error(), 33);
    for (int e = reader.Last(); e == 0; e = reader.Previous())
      backward.push_back(reader.Field("CUS:NAME").text + "/" + reader.Field("CUS:CUSTNO").text);
    EXPECT_EQ(reader.error(), 33);
    ASSERT_EQ(forward.size(), 900u) << order;
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(forward, backward) << order;
    if (order == 0) {
      for (std::size_t i = 0; i < forward.size(); ++i)
        EXPECT_EQ(forward[i].substr(forward[i].find('/') + 1), std::to_string(10 * (i + 1)));
    } else {
      EXPECT_TRUE(std::is_sorted(forward.begin(), forward.end()));
    }
  }
}

}  // namespace
}  // namespace engine::read
