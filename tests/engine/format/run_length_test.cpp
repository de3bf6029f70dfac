#include "engine/format/run_length.h"

#include <gtest/gtest.h>

#include <random>

namespace engine::format {
namespace {

using IC = InternalCode;

TEST(RunLength, WriterRuleOnHandMadeArea) {
  // "ABCCCCCD": the run of five C starts at index 2; the literal part ends
  // with its first C and the repeat adds four more; one literal D closes.
  const Bytes area = {'A', 'B', 'C', 'C', 'C', 'C', 'C', 'D'};
  Bytes out;
  ASSERT_TRUE(CompressRuns(area, &out));
  EXPECT_EQ(out, (Bytes{3, 'A', 'B', 'C', 4, 1, 'D'}));
}

TEST(RunLength, RunReachingTheEndGetsFinalZeroLiteral) {
  const Bytes area = {'x', 0, 0, 0, 0};
  Bytes out;
  ASSERT_TRUE(CompressRuns(area, &out));
  EXPECT_EQ(out, (Bytes{2, 'x', 0, 3, 0}));
  Bytes back;
  ASSERT_EQ(ExpandRuns(out, area.size(), &back), IC::kOk);
  EXPECT_EQ(back, area);
}

TEST(RunLength, ShortRunsStayLiteral) {
  Bytes out = {9};
  EXPECT_FALSE(CompressRuns(Bytes{'a', 'a', 'a', 'b', 'b', 'b', 'c'}, &out));
  EXPECT_EQ(out, Bytes{9});  // untouched
}

TEST(RunLength, ExpansionEndsRightAfterLiteralRun) {
  // No repeat count follows a literal run that completes the output; bytes
  // after the end are not looked at.
  Bytes out;
  ASSERT_EQ(ExpandRuns(Bytes{2, 'a', 'b', 0xFF, 0xFF}, 2, &out), IC::kOk);
  EXPECT_EQ(out, (Bytes{'a', 'b'}));
}

TEST(RunLength, MultiByteCountsAndLongRuns) {
  Bytes area(1000, 'z');
  area[0] = 'q';
  Bytes packed;
  ASSERT_TRUE(CompressRuns(area, &packed));
  // literal "qz" (2), repeat 998 = 0x3e6 -> e6 07, final literal 0
  EXPECT_EQ(packed, (Bytes{2, 'q', 'z', 0xE6, 0x07, 0}));
  Bytes back;
  ASSERT_EQ(ExpandRuns(packed, area.size(), &back), IC::kOk);
  EXPECT_EQ(back, area);
}

TEST(RunLength, RandomRoundTrips) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    Bytes area(rng() % 600);
    for (auto& b : area) b = static_cast<std::uint8_t>(rng() % 3 == 0 ? 0 : rng() % 4);
    Bytes packed;
    if (!CompressRuns(area, &packed)) continue;
    Bytes back;
    ASSERT_EQ(ExpandRuns(packed, area.size(), &back), IC::kOk);
    ASSERT_EQ(back, area);
  }
}

TEST(RunLength, DamagedStreams) {
  struct Case {
    const char* what;
    Bytes in;
    std::size_t out_size;
    IC code;
  } cases[] = {
      {"literal past the end", {5, 'a', 'b', 'c', 'd', 'e'}, 4, IC::kRunLiteralTooLong},
      {"repeat past the end", {1, 'a', 5}, 4, IC::kRunRepeatTooLong},
      {"literal bytes missing", {3, 'a'}, 4, IC::kRunTruncated},
      {"repeat count missing", {1, 'a'}, 4, IC::kRunTruncated},
      {"empty input", {}, 1, IC::kRunTruncated},
      {"varnum unterminated", {0x81}, 4, IC::kRunTruncated},
      {"varnum over 32 bits", {0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, 4, IC::kRunNumberTooLong},
      {"repeat before any byte", {0, 2}, 4, IC::kRunRepeatWithoutByte},
  };
  for (const auto& c : cases) {
    Bytes out;
    EXPECT_EQ(ExpandRuns(c.in, c.out_size, &out), c.code) << c.what;
  }
}

}  // namespace
}  // namespace engine::format
