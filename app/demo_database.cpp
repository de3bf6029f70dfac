/*
 * Writes the six demo tables into a directory, or reuses a directory already written with the same
 * options. WriteDemoData makes one DemoTableWriter per table, parents first, and calls Generate
 * for each. Generate rebuilds the seeded DemoModel from scratch each time and adds only the
 * records of its own table. Because every pass draws the same numbers, child records can refer to
 * parent numbers without reading them back. EnsureDemoData compares a one-line stamp file with the
 * current options and either returns the stamped counts or removes the stamp, writes everything
 * and stamps again.
 */
#include "app/demo_database.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "app/demo_model.h"
#include "app/demo_table_writer.h"
#include "platform/errors/error_texts.h"

namespace app {
namespace {

// Formats cents as decimal text, sign first: -1234 gives "-12.34" and 5 gives "0.05".
std::string Cents(long long c) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%lld.%02lld", c < 0 ? "-" : "", (c < 0 ? -c : c) / 100, (c < 0 ? -c : c) % 100);
  return buf;
}

// Sets *error to the table's file name and `what`, then the engine's text and number when `code`
// is non-zero (0 is passed for checks made here), then the writer's file message if any. It always
// returns 1, so callers can return it directly.
int Fail(std::string* error, const DemoTableWriter& table, const std::string& what, int code) {
  *error = table.FileName() + ": " + what;
  if (code != 0) *error += ": " + platform::ErrorText(code) + " (" + std::to_string(code) + ")";
  if (!table.errors().file_error_message.empty()) *error += ": " + table.errors().file_error_message;
  return 1;
}

// One pass over the generated data that adds the records of table `only`
// through `w`. Every pass draws the same random numbers in the same order, so
// all passes see the same database; a pass for one table holds one
// transaction at a time. Record numbering: customer c gets number c and its
// order o number o (checked in their own passes), so later passes link to
// them without reading them back.
int Generate(const DemoOptions& options, TableId only, DemoTableWriter& w, int pass, int passes,
             std::string* error) {
  // States come from the fixed list, not the model, so this pass returns before any random number
  // is drawn.
  if (only == kState) {
    for (const DemoState& s : DemoStates()) {
      w.Set("ST:STATECODE", s.code);
      w.Set("ST:STATENAME", s.name);
      if (int r = w.Add()) return Fail(error, w, "state refused", r);
      w.Clear();
    }
    return 0;
  }
  // A fresh model per pass restarts the random stream at the seed; the products are drawn in its
  // constructor, before any customer.
  DemoModel model(options.seed, options.value_scale);
  if (only == kProduct) {
    int code = 0;
    for (const DemoProduct& p : model.products()) {
      ++code;
      w.Set("PROD:DESCRIPTION", p.description);
      // products() holds prices before the value scale, so they are scaled here: 250 cents at
      // scale 4 is stored as "10.00".
      w.Set("PROD:PRICE", Cents(p.price * model.scale()));
      w.Set("PROD:UNITS", p.units);
      if (int r = w.Add()) return Fail(error, w, "product refused", r);
      // PROD:PRODCODE is left 0 so the writer numbers it; reading it back after Add confirms that
      // product k got code k, which item lines rely on.
      if (w.Field("PROD:PRODCODE").GetReal() != code) return Fail(error, w, "product numbered out of turn", 0);
      w.Clear();
    }
    return 0;
  }

  DemoCustomer cu;
  // Each customer pass draws every customer, even when it writes only some of their children, so
  // customer c is the same in all four passes.
  for (int c = 1; c <= options.customers; ++c) {
    model.NextCustomer(&cu);
    const std::string custno = std::to_string(c);
    if (only == kCustomer) {
      w.Set("CUST:NAME", cu.name);
      w.Set("CUST:ADDRESS", cu.address);
      w.Set("CUST:CITY", cu.city);
      w.Set("CUST:STATE", cu.state);
      w.Set("CUST:ZIP", cu.zip);
      w.Set("CUST:CONTACT", cu.contact);
      w.Set("CUST:NAMEPRIMO", cu.name.substr(0, 3));
      if (int r = w.Add()) return Fail(error, w, "customer refused", r);
      // Customer c must get CUSTNO c, because phones, orders and items link to it by the loop
      // counter alone.
      if (w.Field("CUST:CUSTNO").GetReal() != c) return Fail(error, w, "customer numbered out of turn", 0);
      w.Clear();
    } else if (only == kPhones) {
      for (const DemoPhone& phone : cu.phones) {
        w.Set("PHONES:CUSTNO", custno);
        w.Set("PHONES:PHONE", std::to_string(phone.number));
        w.Set("PHONES:PHONETYPE", phone.type);
        if (int r = w.Add()) return Fail(error, w, "phone refused", r);
        w.Clear();
      }
    }
    // o counts this customer's orders from 1. The writer numbers ORD:ORDERNO within the customer,
    // so it too restarts at 1 for each customer, as the check below requires.
    int o = 0;
    for (const DemoOrder& order : cu.orders) {
      ++o;
      if (only == kOrders) {
        w.Set("ORD:CUSTNO", custno);
        w.Set("ORD:ORDERDATE", std::to_string(order.day));
        w.Set("ORD:REFERENCE", cu.contact);
        w.Set("ORD:SHIPTO", cu.name);
        w.Set("ORD:SHIPADDRESS", cu.address);
        w.Set("ORD:SHIPCITY", cu.city);
        w.Set("ORD:SHIPSTATE", cu.state);
        w.Set("ORD:SHIPZIP", cu.zip);
        w.Set("ORD:SHIPPED", order.shipped ? "1" : "0");
        w.Set("ORD:CARRIER", order.mail ? "M" : "U");
        w.Set("ORD:ORDERTOTAL", Cents(order.total));
        if (int r = w.Add()) return Fail(error, w, "order refused", r);
        if (w.Field("ORD:ORDERNO").GetReal() != o) return Fail(error, w, "order numbered out of turn", 0);
        w.Clear();
      } else if (only == kItems) {
        const std::string orderno = std::to_string(o);
        for (const DemoLine& l : order.lines) {
          w.Set("ITEM:CUSTNO", custno);
          w.Set("ITEM:ORDERNO", orderno);
          w.Set("ITEM:PRODCODE", std::to_string(l.product));
          w.Set("ITEM:QUANTITY", std::to_string(l.quantity));
          w.Set("ITEM:PRICE", Cents(l.unit));
          w.Set("ITEM:TOTAL", Cents(l.total));
          if (int r = w.Add()) return Fail(error, w, "item refused", r);
          w.Clear();
        }
      }
    }
    // Progress counts customers over all four customer passes: with 2,500 customers, pass 1
    // reports 3,500, 4,500 and 5,000 of 10,000.
    if (options.progress && (c % 1000 == 0 || c == options.customers))
      options.progress(pass * options.customers + c, passes * options.customers);
  }
  return 0;
}

}  // namespace

// Writes all six tables afresh. On a failure it returns non-zero with *error set, and *counts
// holds only the tables finished before it.
int WriteDemoData(const DemoOptions& options, DemoCounts* counts, std::string* error) {
  std::error_code ec;
  // An existing directory is not an error; only a real failure sets ec.
  std::filesystem::create_directories(options.out, ec);
  if (ec) {
    *error = "cannot create " + options.out + ": " + ec.message();
    return 1;
  }
  // Parents before children; the customer loop runs once per big table.
  constexpr TableId kOrder[] = {kState, kProduct, kCustomer, kPhones, kOrders, kItems};
  // Parallel to kOrder: count[i] receives the record count of table kOrder[i].
  int* const count[] = {&counts->states, &counts->products, &counts->customers,
                        &counts->phones, &counts->orders, &counts->items};
  int pass = 0;
  for (size_t i = 0; i < std::size(kOrder); ++i) {
    // One writer per table, destroyed at the end of each iteration. On an early return its
    // destructor rolls back uncommitted records and closes the file.
    DemoTableWriter w(kOrder[i], options.out);
    if (int r = w.Create()) return Fail(error, w, "cannot create", r);
    // Generate's error already names the table, so it is returned as it is.
    if (int r = Generate(options, kOrder[i], w, pass, 4, error)) return r;
    if (int r = w.Finish()) return Fail(error, w, "cannot write", r);
    *count[i] = w.RecordCount();
    // States and products do not walk the customers and do not advance pass: customers run as pass
    // 0, phones 1, orders 2 and items 3, hence the total of 4.
    if (kOrder[i] != kState && kOrder[i] != kProduct) ++pass;
  }
  return 0;
}

namespace {

// Raised whenever the same options draw other data: a database stamped by an
// older model is written anew, not reused.
constexpr int kModelVersion = 2;

std::string StampPath(const DemoOptions& options) { return options.out + "/fnreport-demo.stamp"; }

// One line holding the model version, the options that shape the data and the six counts. It ends
// in a newline because fgets keeps one, so a stamp read back can be compared to it byte for byte.
std::string StampText(const DemoOptions& options, const DemoCounts& c) {
  char buf[200];
  std::snprintf(buf, sizeof buf, "model %d customers %d seed %llu scale %d: %d %d %d %d %d %d\n", kModelVersion,
                options.customers, static_cast<unsigned long long>(options.seed), options.value_scale, c.customers,
                c.states, c.products, c.phones, c.orders, c.items);
  return buf;
}

}  // namespace

int EnsureDemoData(const DemoOptions& options, DemoCounts* counts, bool* reused, std::string* error) {
  *reused = false;
  if (std::FILE* f = std::fopen(StampPath(options).c_str(), "r")) {
    char line[200] = {};
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    DemoCounts c;
    unsigned long long seed = 0;
    int version = 0, customers = 0, scale = 0;
    // Reuse needs all ten numbers to parse and the text rebuilt from the current options and the
    // parsed counts to equal the line exactly. A different model version, customer count, seed or
    // value scale therefore forces a rewrite.
    if (read &&
        std::sscanf(line, "model %d customers %d seed %llu scale %d: %d %d %d %d %d %d", &version, &customers, &seed,
                    &scale, &c.customers, &c.states, &c.products, &c.phones, &c.orders, &c.items) == 10 &&
        StampText(options, c) == line) {
      *counts = c;
      *reused = true;
      return 0;
    }
  }
  // The stamp goes first and comes back only when every table is written.
  std::remove(StampPath(options).c_str());
  if (const int r = WriteDemoData(options, counts, error)) return r;
  // When the stamp cannot be written the call still succeeds; the next call finds no stamp and
  // writes the tables again.
  std::FILE* f = std::fopen(StampPath(options).c_str(), "w");
  if (f != nullptr) {
    std::fputs(StampText(options, *counts).c_str(), f);
    std::fclose(f);
  }
  return 0;
}

}  // namespace app
