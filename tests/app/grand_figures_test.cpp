// The grand totals band as printed, read back from the exported last page,
// for a database of real table files whose value of orders passes ten
// million: every grand figure whole, exact to the cent and ungrouped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "app/fnreport/fnreport_run.h"
#include "order_fixture.h"
#include "platform/ui/desktop.h"

namespace app {
namespace {

namespace fs = std::filesystem;

std::string Cents(long long c) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld.%02lld", c / 100, c % 100);
  return buf;
}

std::string RightJustified(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// Money quotient in cents, rounded half away from zero (all positive here).
long long Quotient(long long cents, long long by) { return (2 * cents + by) / (2 * by); }

// The texts of every SPAN of a page, in page order.
std::vector<std::string> SpanTexts(const std::string& page_file) {
  std::ifstream in(page_file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  const std::string page = s.str();
  static const std::regex span(R"(<SPAN[^>]*>([^<]*)</SPAN>)");
  std::vector<std::string> texts;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), span); it != std::sregex_iterator(); ++it)
    texts.push_back((*it)[1]);
  return texts;
}

TEST(GrandFiguresTest, PastTenMillionEveryGrandFigureIsPrintedWhole) {
  testing::TempDir dir;
  testing::Rows rows;
  rows.Add(kState, {{"ST:STATECODE", "NY"}, {"ST:STATENAME", "New York"}});
  rows.Add(kProduct, {{"PROD:PRODCODE", "1"}, {"PROD:DESCRIPTION", "Lathe"}, {"PROD:UNITS", "each"},
                      {"PROD:PRICE", "4000.00"}});
  // 150 customers with 8 orders of 2 items each, and one without orders.
  constexpr int kOrdering = 150, kOrdersEach = 8;
  long long value = 0, largest = 0;
  for (int c = 1; c <= kOrdering + 1; ++c) {
    const std::string no = std::to_string(c);
    rows.Add(kCustomer, {{"CUST:CUSTNO", no}, {"CUST:NAME", "Customer " + no}, {"CUST:STATE", "NY"},
                         {"CUST:ZIP", "10001"}});
    if (c > kOrdering) break;
    for (int o = 1; o <= kOrdersEach; ++o) {
      rows.Add(kOrders, {{"ORD:CUSTNO", no}, {"ORD:ORDERNO", std::to_string(o)}, {"ORD:ORDERDATE", "80000"}});
      for (int line = 1; line <= 2; ++line) {
        // Prices that differ in every cent place, so a sum off by one shows.
        const long long cents = line == 1 ? 400000 + c * 37 + o : 480000 + c * 53 + o * 7;
        value += cents;
        largest = std::max(largest, cents);
        rows.Add(kItems, {{"ITEM:CUSTNO", no}, {"ITEM:ORDERNO", std::to_string(o)},
                          {"ITEM:LINENO", std::to_string(line)}, {"ITEM:PRODCODE", "1"}, {"ITEM:QUANTITY", "1"},
                          {"ITEM:PRICE", Cents(cents)}, {"ITEM:TOTAL", Cents(cents)}});
      }
    }
  }
  ASSERT_GT(value, 1000000000LL);  // past 10,000,000.00
  ASSERT_TRUE(rows.Write(dir.path()));

  std::istringstream in;
  std::ostringstream out, err;
  platform::MemoryDesktop desktop(true);
  FnReportIo io;
  io.in = &in;
  io.out = &out;
  io.err = &err;
  io.desktop = &desktop;
  io.settings_directory = dir.path() + "/cfg";
  const std::string target = dir.path() + "/web/grand.htm";
  ASSERT_EQ(FnReportMain({"--data", dir.path(), "--output", "html", "--target", target, "--quiet"}, io), 0)
      << err.str();
  ASSERT_EQ(err.str(), "");
  std::string last;
  static const std::regex page_file(R"(grand_\d+\.htm)");
  for (const auto& e : fs::directory_iterator(dir.path() + "/web/grand_Files"))
    if (std::regex_match(e.path().filename().string(), page_file) && e.path().string() > last)
      last = e.path().string();
  ASSERT_FALSE(last.empty());

  const long long orders = kOrdering * kOrdersEach, items = 2 * orders;
  const std::vector<std::string> expected = {
      RightJustified("151", 6),                                   // customers
      RightJustified("150", 6),                                   // customers with orders
      RightJustified(std::to_string(orders), 6),                  // orders
      RightJustified(Cents(value), 12),                           // value of orders
      RightJustified(Cents(Quotient(value, items)), 7),           // average item
      RightJustified(Cents(Quotient(value, orders)), 7),          // average order
      RightJustified(Cents(largest), 9),                          // largest item
      " 8.00",                                                    // orders per ordering customer
      " 2.00",                                                    // items per order
  };
  // The grand totals band comes last on the page, after its heading.
  std::vector<std::string> texts = SpanTexts(last);
  const auto heading = std::find(texts.begin(), texts.end(), "Grand Totals");
  ASSERT_NE(heading, texts.end()) << last << ": " << ::testing::PrintToString(texts);
  texts.erase(texts.begin(), heading);
  const std::multiset<std::string> shown(texts.begin(), texts.end());
  for (const std::string& figure : expected) EXPECT_EQ(shown.count(figure), 1u) << "\"" << figure << "\" in " << last;
  for (const std::string& text : texts) {
    EXPECT_EQ(text.find('#'), std::string::npos) << text;
    EXPECT_EQ(text.find(','), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace app
