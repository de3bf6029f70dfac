// Filter expressions over record images: comparisons, AND/OR/NOT,
// parentheses, field names, and clear errors for malformed texts.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/read/codes.h"
#include "engine/write/build_filter.h"
#include "engine/write/filter_expression.h"

namespace engine::write {
namespace {

// Two fields over a 12-byte record: QTY in bytes 0 to 3 and NAME in bytes 4 to 11. Expressions may
// use either the name or the label, in any letter case.
engine::read::Descriptors Items() {
  engine::read::Descriptors d;
  engine::read::FieldDesc qty, name;
  qty.type = 6;
  qty.offset = 0;
  qty.size = 4;
  qty.name = "QTY";
  qty.label = "ITE:QTY";
  name.type = 18;
  name.offset = 4;
  name.size = 8;
  name.name = "NAME";
  name.label = "ITE:NAME";
  d.fields = {qty, name};
  return d;
}

// The record starts as spaces. The integer is copied in native byte order and the name is cut to 8
// bytes, so "pear" is stored followed by four spaces.
engine::format::Bytes Record(std::int32_t qty, const std::string& name) {
  engine::format::Bytes r(12, ' ');
  std::memcpy(r.data(), &qty, 4);
  std::memcpy(r.data() + 4, name.data(), std::min<std::size_t>(8, name.size()));
  return r;
}

TEST(FilterExpression, EvaluatesAgainstTheRecord) {
  struct Case {
    const char* text;
    bool holds;  // for QTY 12, NAME "pear"
  };
  // "pear  " with trailing spaces still equals the stored field. A bare field name holds for a
  // non-zero value, and a decimal constant compares with the integer field.
  for (const Case c : {Case{"QTY > 10", true}, Case{"ite:qty <= 11", false}, Case{"NAME = 'pear'", true},
                       Case{"NAME = \"pear  \"", true}, Case{"NAME <> 'pear' OR QTY = 12", true},
                       Case{"NOT (QTY > 10 AND NAME = 'fig')", true}, Case{"QTY >= 12 AND NOT NAME < 'b'", true},
                       Case{"(QTY = 1 OR QTY = 2) AND NAME = 'pear'", false}, Case{"QTY", true},
                       Case{"QTY > -5.5", true}}) {
    std::string error;
    auto e = FilterExpression::Compile(c.text, Items(), &error);
    ASSERT_NE(e, nullptr) << c.text << ": " << error;
    EXPECT_EQ(e->Holds(Record(12, "pear")), c.holds) << c.text;
  }
}

TEST(FilterExpression, MalformedTextsAreRefusedWithTheirPosition) {
  // Each text fails at a different stage: empty input, a missing operand, an unclosed parenthesis,
  // an unknown field, an unterminated string, trailing words and an unknown operator.
  for (const char* bad : {"", "QTY >", "(QTY > 1", "PRICE > 1", "NAME = 'open", "QTY > 1 extra", "QTY ! 2"}) {
    std::string error;
    EXPECT_EQ(FilterExpression::Compile(bad, Items(), &error), nullptr) << bad;
    EXPECT_NE(error.find("position"), std::string::npos) << bad << ": " << error;
  }
  RecordFilter filter;
  std::string message;
  // CompileRecordFilter turns a compile failure into kErrBadIndexString, with a message saying the
  // filter is invalid.
  EXPECT_EQ(CompileRecordFilter("QTY >", Items(), &filter, &message), engine::read::kErrBadIndexString);
  EXPECT_NE(message.find("Invalid filter"), std::string::npos);
  ASSERT_EQ(CompileRecordFilter("QTY > 10", Items(), &filter, &message), engine::read::kOk);
  EXPECT_EQ(filter(Record(12, "x")), 1) << "a record the expression holds for is left out";
  EXPECT_EQ(filter(Record(3, "x")), 0);
}

}  // namespace
// The text sets the depth: nesting beyond the limit is refused with its
// position (not a stack overflow), and a long flat chain evaluates and is
// released without recursing once per term.
TEST(FilterExpression, DepthIsBoundedWhateverTheText) {
  auto nested = [](const std::string& open, int n, const std::string& close) {
    std::string t;
    for (int i = 0; i < n; ++i) t += open;
    t += "QTY > 10";
    for (int i = 0; i < n; ++i) t += close;
    return t;
  };
  // Sixty "(NOT " pieces nest 120 levels, which is past the limit of 100 even though the text is
  // short.
  for (const std::string& deep : {nested("(", 100000, ")"), nested("NOT ", 100000, ""), nested("(NOT ", 60, ")")}) {
    RecordFilter filter;
    std::string message;
    EXPECT_EQ(CompileRecordFilter(deep, Items(), &filter, &message), engine::read::kErrBadIndexString);
    EXPECT_NE(message.find("nesting deeper than 100 levels at position"), std::string::npos) << message.substr(0, 80);
  }
  std::string error;
  // Exactly 100 nested parentheses are still accepted.
  auto within = FilterExpression::Compile(nested("(", 100, ")"), Items(), &error);
  ASSERT_NE(within, nullptr) << error;
  EXPECT_TRUE(within->Holds(Record(12, "pear")));

  std::string chain = "QTY = 0";
  // The terms alternate OR and AND over ascending constants, 200000 of them, before the final test
  // on NAME.
  for (int i = 1; i < 200000; ++i) chain += (i % 2 ? " OR QTY = " : " AND QTY > ") + std::to_string(i);
  auto flat = FilterExpression::Compile(chain + " OR NAME = 'pear'", Items(), &error);
  ASSERT_NE(flat, nullptr) << error;
  EXPECT_TRUE(flat->Holds(Record(12, "pear")));
  EXPECT_FALSE(flat->Holds(Record(-1, "fig")));
}

}  // namespace engine::write
