/*
 * Implements the procedure "Main". OrderReport owns four record views and four OrderLevel objects
 * (Customer, Phones, Orders, Items), and its OrderReportDriver runs the walk. The driver's Init
 * opens the tables through Customer's relations, has InitLevels bind each level to its view and
 * step estimator, and hands Customer to the level manager as the root. Each level's SetupLevel
 * then adds its sort order, ranges, joins, children and totals. During the walk the level hooks
 * print bands by number, fill the per-item extended price and divide out the averages.
 * RunOrderReport builds the error manager and dictionary around one run.
 */
#include "app/order_report.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/values/decimal.h"
#include "platform/values/text.h"
#include "report/total_manager.h"
#include "report/totals.h"

namespace app {

using platform::DecimalField;
using platform::FieldOf;
using platform::RecordLayout;
using platform::StringField;
using platform::ValueType;
using platform::VarRef;
using report::TotalKind;

namespace {

// Total names reach the hooks padded to their stored length.
bool Named(std::string_view id, std::string_view name) {
  // Example: "Average Item" matches "Average Item    " but not "Average Items", because the
  // remainder "s" is not blank.
  return id.substr(0, name.size()) == name && platform::Clip(name).size() == name.size() &&
         platform::IsBlank(id.substr(name.size()));
}

// A total the hooks look for, with its name as filed (padded): a name of
// that length, as every total's name reaches the hooks, is compared whole.
class TotalName {
 public:
  // whole_ holds when the name fits kTotalIdLength and has no trailing blanks of its own; a padded
  // id of id_'s length can then be compared in a single string equality.
  explicit TotalName(std::string_view name)
      : name_(name), id_(report::TotalManager::MakeId(name)),
        whole_(name.size() <= report::kTotalIdLength && platform::Clip(name).size() == name.size()) {}
  bool Is(std::string_view id) const {
    // Ids of any other length, and names that do not qualify, fall back to the prefix-and-blank
    // test.
    if (whole_ && id.size() == id_.size()) return id == id_;
    return Named(id, name_);
  }

 private:
  std::string_view name_;
  std::string id_;
  // The padded name says the same as Named: not cut, no blanks of its own
  // at the end.
  bool whole_;
};

// These are the four totals whose inclusion IncludeInTotal decides; each is built once, and name_
// views the string literal itself.
const TotalName kOrderingCustomers("Ordering Customers");
const TotalName kAvgOrdersPerCustomer("Avg Orders Per Customer");
const TotalName kAverageOrderAmount("Average Order Amount");
const TotalName kAverageItem("Average Item");

// The cache queue holds one item row together with its product columns. SetupLevel pairs each of
// these fields, in this order, with the dictionary field of the same name.
RecordLayout CacheLayout() {
  // ITEM:PRODCODE is kept with the row as well: without it the window's
  // refresh would fetch the product of the order's last-read item for every
  // delivered row.
  return RecordLayout{FieldOf("ITEM:CUSTNO", ValueType::kLong),   FieldOf("ITEM:LINENO", ValueType::kShort),
                      FieldOf("ITEM:ORDERNO", ValueType::kLong),  DecimalField("ITEM:PRICE", 7, 2),
                      FieldOf("ITEM:QUANTITY", ValueType::kShort), DecimalField("ITEM:TOTAL", 7, 2),
                      StringField("PROD:DESCRIPTION", 50),        StringField("PROD:UNITS", 20),
                      FieldOf("ITEM:PRODCODE", ValueType::kShort)};
}

// The sort queue carries the two product columns that the items' sorted set orders by.
RecordLayout SortLayout() {
  return RecordLayout{FieldOf("INDEX", ValueType::kLong), StringField("PROD:DESCRIPTION", 50),
                      StringField("PROD:UNITS", 20)};
}

}  // namespace

// ---- levels ----

uint8_t OrderLevel::TakeRecord() {
  // Each level prints its own band after the base class has taken the record, and returns the
  // base's result unchanged.
  const uint8_t r = LevelProcess::TakeRecord();
  switch (kind_) {
    case LevelKind::kCustomer: owner_->Print(kBandDetail); break;
    case LevelKind::kPhones: owner_->Print(kBandPhone); break;
    case LevelKind::kOrders: owner_->Print(kBandOrder); break;
    case LevelKind::kItems: owner_->Print(kBandItem); break;
  }
  return r;
}

uint8_t OrderLevel::IncludeInTotal(std::string_view name) {
  ReportVariables& v = owner_->V;
  switch (kind_) {
    case LevelKind::kCustomer:
      // Customers without orders are kept out of Ordering Customers and Avg Orders Per Customer;
      // the comparison ORDERCOUNT > 0 converts to 1 or 0.
      if (kOrderingCustomers.Is(name) || kAvgOrdersPerCustomer.Is(name)) return v.ORDERCOUNT > 0;
      break;
    case LevelKind::kOrders:
      // Orders whose item sum is not positive are kept out of Average Order Amount. In the same
      // way, items without a positive extended price are kept out of Average Item.
      if (kAverageOrderAmount.Is(name)) return item_sum_.GetReal() > 0;
      break;
    case LevelKind::kItems:
      if (kAverageItem.Is(name)) return extended_price_.GetReal() > 0;
      break;
    case LevelKind::kPhones: break;
  }
  // Every other level and every unmatched name gets the base class's answer.
  return LevelProcess::IncludeInTotal(name);
}

void OrderLevel::PrepareRecord() {
  LevelProcess::PrepareRecord();
  // Only the Items level fills EXTENDEDPRICE; it happens here, before that level's totals read it.
  if (kind_ != LevelKind::kItems) return;
  // Quantity (whole) x price (two places) is exact in hundredths. Read as
  // units, the product is those hundredths at once: the price's double
  // times 100 rounds back to its units, and storing hundredths / 100 stores
  // those hundredths, for any product far below 2^53.
  long long quantity = 0, price = 0;
  int quantity_places = 0, price_places = 0;
  // The exact path needs a whole quantity, a two-place price and a decimal target, and its bounds
  // keep the product below 10^14 hundredths. Example: quantity 3 and price 19.99 give units 3 and
  // 1999, so 3 x 1999 = 5997 hundredths, stored as 59.97.
  if (platform::ExactUnits(quantity_, &quantity, &quantity_places) && quantity_places == 0 &&
      platform::ExactUnits(price_, &price, &price_places) && price_places == 2 &&
      extended_price_.type == ValueType::kDecimal && std::llabs(quantity) < 100000 && std::llabs(price) < 1000000000LL) {
    platform::DecimalFromUnits(quantity * price, 2, extended_price_.address, extended_price_.digits,
                               extended_price_.places);
    return;
  }
  // Otherwise the price is rounded to whole hundredths and multiplied as a double. Example: 2.5 x
  // 19.99 becomes 2.5 x 1999 = 4997.5, passed to SetReal as 49.975.
  const double cents = quantity_.GetReal() * std::llround(price_.GetReal() * 100);
  extended_price_.SetReal(cents / 100.0);
}

void OrderLevel::LevelStart() {
  LevelProcess::LevelStart();
  // Column headers print each time the Orders or Items level starts, after the base class's start.
  if (kind_ == LevelKind::kOrders) owner_->Print(kBandOrderHeader);
  if (kind_ == LevelKind::kItems) owner_->Print(kBandItemHeader);
}

void OrderLevel::LevelEnd() {
  LevelProcess::LevelEnd();
  ReportVariables& v = owner_->V;
  switch (kind_) {
    // When the Customer level ends, the three overall averages are divided out of the rolled-up
    // sums and counts before the grand totals bands print. Example: OVERALLORDERTOTAL 1000 over
    // OVERALLORDERCOUNT 8 gives OVERALLAVGORDERAMT 125.
    case LevelKind::kCustomer:
      StoreQuotient(v.Var("OVERALLAVGITEMAMOUNT"), v.Var("OVERALLORDERTOTAL"), v.Var("OVERALLITEMCOUNT"));
      StoreQuotient(v.Var("OVERALLAVGORDERAMT"), v.Var("OVERALLORDERTOTAL"), v.Var("OVERALLORDERCOUNT"));
      StoreQuotient(v.Var("OVERALLITEMSPERORDER"), v.Var("OVERALLITEMCOUNT"), v.Var("OVERALLORDERCOUNT"));
      owner_->Print(kBandGrandTotalsHeading);
      owner_->Print(kBandCustomerFooter);
      break;
    case LevelKind::kOrders:
      // AVGITEMAMT is the customer's order volume over the customer's item count; the customer
      // totals bands printed next show it.
      StoreQuotient(v.Var("AVGITEMAMT"), v.Var("ORDERVOLUME"), v.Var("TOTALCUSTOMERITEMS"));
      owner_->Print(kBandCustomerTotalsHeading);
      owner_->Print(kBandOrderFooter);
      break;
    case LevelKind::kItems: owner_->Print(kBandItemFooter); break;
    case LevelKind::kPhones: break;
  }
}

void OrderLevel::NoRecords() {
  LevelProcess::NoRecords();
  // A customer with no orders still gets the customer totals bands. AVGITEMAMT is cleared first so
  // that the previous customer's value is not printed.
  if (kind_ != LevelKind::kOrders) return;
  owner_->V.Var("AVGITEMAMT").Clear();
  owner_->Print(kBandCustomerTotalsHeading);
  owner_->Print(kBandOrderFooter);
}

void OrderLevel::SetupLevel() {
  LevelProcess::SetupLevel();
  OrderReport& o = *owner_;
  Dictionary& d = o.D();
  ReportVariables& v = o.V;
  quantity_ = d.Field(kItems, "ITEM:QUANTITY");
  price_ = d.Field(kItems, "ITEM:PRICE");
  extended_price_ = v.Var("EXTENDEDPRICE");
  item_sum_ = v.Var("ITEMSUM");
  // Each total names its manager, its kind, the variable it fills and the value it reads; count
  // totals read their own target.
  auto total = [](report::TotalManager& m, const char* name, TotalKind kind, VarRef target, VarRef source) {
    m.AddTotal(name, kind, target, source);
  };
  switch (kind_) {
    case LevelKind::kCustomer: {
      CASESENSITIVEVALUE = 0;
      platform::RecordView& view = o.View(kind_);
      // Customers are walked by name, each joined to its state by code. Phones and Orders are
      // added as children in that order.
      view.AddSortOrder("CUST:BYNAME");
      view.AddJoin(&d.Source(kState), "ST:BYCODE", {{"ST:STATECODE", d.Field(kCustomer, "CUST:STATE")}});
      AddChild(&o.Level(LevelKind::kPhones));
      AddChild(&o.Level(LevelKind::kOrders));
      total(*TOTALMGR, "Customer Count", TotalKind::kCount, v.Var("CUSTOMERCOUNT"), v.Var("CUSTOMERCOUNT"));
      total(*ROLLUPMGR, "Ordering Customers", TotalKind::kCount, v.Var("TOTALCOUNTORDERINGCUSTOMERS"),
            v.Var("TOTALCOUNTORDERINGCUSTOMERS"));
      total(*ROLLUPMGR, "Overall Item Count", TotalKind::kSum, v.Var("OVERALLITEMCOUNT"), v.Var("TOTALCUSTOMERITEMS"));
      total(*ROLLUPMGR, "Lagest Overall Line Item", TotalKind::kMaximum, v.Var("LARGESTOVERALLITEM"),
            v.Var("LARGESTCUSTOMERLINEITEM"));
      total(*ROLLUPMGR, "Overall Order Count", TotalKind::kSum, v.Var("OVERALLORDERCOUNT"), v.Var("ORDERCOUNT"));
      // The rollups chain upward: Overall Order Volume sums each customer's ORDERVOLUME, Order
      // Volume sums ITEMSUM, and Item Sum sums each item's ITEM:TOTAL.
      total(*ROLLUPMGR, "Overall Order Volume", TotalKind::kSum, v.Var("OVERALLORDERTOTAL"), v.Var("ORDERVOLUME"));
      total(*ROLLUPMGR, "Avg Orders Per Customer", TotalKind::kAverage, v.Var("AVGORDERSPERCUSTOMER"),
            v.Var("ORDERCOUNT"));
      break;
    }
    case LevelKind::kPhones: {
      CASESENSITIVEVALUE = 0;
      platform::RecordView& view = o.View(kind_);
      view.AddSortOrder("PHONES:BYCUSTNO");
      // Phones, like orders below, are limited by a range to the current customer's number.
      view.AddRange("PHONES:CUSTNO", d.Field(kCustomer, "CUST:CUSTNO"));
      break;
    }
    case LevelKind::kOrders: {
      platform::RecordView& view = o.View(kind_);
      view.AddSortOrder("ORD:BYCUSTOMER");
      view.AddRange("ORD:CUSTNO", d.Field(kCustomer, "CUST:CUSTNO"));
      AddChild(&o.Level(LevelKind::kItems));
      total(*TOTALMGR, "Order Count", TotalKind::kCount, v.Var("ORDERCOUNT"), v.Var("ORDERCOUNT"));
      total(*ROLLUPMGR, "Order Volume", TotalKind::kSum, v.Var("ORDERVOLUME"), v.Var("ITEMSUM"));
      total(*ROLLUPMGR, "Items Per Order", TotalKind::kAverage, v.Var("ITEMSPERORDER"), v.Var("ITEMCOUNT"));
      total(*ROLLUPMGR, "Maximum Item", TotalKind::kMaximum, v.Var("LARGESTCUSTOMERLINEITEM"),
            v.Var("LARGESTLINEITEM"));
      total(*ROLLUPMGR, "Average Order Amount", TotalKind::kAverage, v.Var("AVGORDERAMT"), v.Var("ITEMSUM"));
      total(*ROLLUPMGR, "Total Customer Items", TotalKind::kSum, v.Var("TOTALCUSTOMERITEMS"), v.Var("ITEMCOUNT"));
      break;
    }
    case LevelKind::kItems: {
      platform::RecordView& view = o.View(kind_);
      view.AddSortOrder("ITEM:ASENTERED");
      // Items are ranged on both keys of the current order and joined to their product by code.
      view.AddRange("ITEM:CUSTNO", d.Field(kOrders, "ORD:CUSTNO"));
      view.AddRange("ITEM:ORDERNO", d.Field(kOrders, "ORD:ORDERNO"));
      view.AddJoin(&d.Source(kProduct), "PROD:BYCODE", {{"PROD:PRODCODE", d.Field(kItems, "ITEM:PRODCODE")}});
      // The items of one order are gathered into the cache queue and ordered by the joined
      // product's description, then its units.
      CreateSortedSet("+PROD:Description,+PROD:Units", &o.ItemCacheQueue(), &o.ItemSortQueue());
      platform::Queue& sort = o.ItemSortQueue();
      SORTEDSET->AddOrderPair(sort.Field("PROD:DESCRIPTION"), d.Field(kProduct, "PROD:DESCRIPTION"), 0);
      SORTEDSET->AddOrderPair(sort.Field("PROD:UNITS"), d.Field(kProduct, "PROD:UNITS"), 0);
      platform::Queue& cache = o.ItemCacheQueue();
      // Each cache field is paired with the dictionary field of the same name: PROD: names come
      // from Product and all others from Items, so ITEM:PRODCODE comes back with each row.
      for (int i = 0; i < cache.Layout().FieldCount(); ++i) {
        const std::string& name = cache.Layout().Field(i).name;
        const TableId table = name.rfind("PROD:", 0) == 0 ? kProduct : kItems;
        SORTEDSET->AddPair(cache.Field(i), d.Field(table, name));
      }
      total(*TOTALMGR, "Item Count", TotalKind::kCount, v.Var("ITEMCOUNT"), v.Var("ITEMCOUNT"));
      total(*TOTALMGR, "Item Sum", TotalKind::kSum, v.Var("ITEMSUM"), d.Field(kItems, "ITEM:TOTAL"));
      // Largest line item and Average Item read EXTENDEDPRICE, which PrepareRecord fills; Item Sum
      // instead sums the stored ITEM:TOTAL.
      total(*TOTALMGR, "Largest line item", TotalKind::kMaximum, v.Var("LARGESTLINEITEM"), v.Var("EXTENDEDPRICE"));
      total(*TOTALMGR, "Average Item", TotalKind::kAverage, v.Var("AVERAGEITEM"), v.Var("EXTENDEDPRICE"));
      break;
    }
  }
}

// ---- the report window manager ----

int OrderReportDriver::Init() {
  platform::ErrorManager* errors = owner_->Errors();
  // The procedure name stays set while "Main" runs and is cleared on the failure path below and in
  // Shutdown.
  if (errors != nullptr) errors->SetProcedureName("Main");
  // A nonzero result from the window init is returned before any table is opened.
  if (const int r = platform::WindowManager::Init()) return r;
  // The tables: Customer through its relation object, which opens the
  // related ones. A table that cannot be opened was reported; the run ends.
  if (owner_->D().Relations(kCustomer).Open() != 0) {
    // files_opened_ stays false here, so Shutdown does not close the relations a second time.
    owner_->D().Relations(kCustomer).Close();
    if (errors != nullptr) errors->SetProcedureName("");
    return 3;
  }
  files_opened_ = true;
  // The levels are initialised only once the tables are open. The manager then takes Customer as
  // the root, with the report and previewer that Run stored.
  owner_->InitLevels();
  SetCancelControl(kProgressCancel);
  LevelReportManager::Init(&owner_->Level(LevelKind::kCustomer), owner_->Report(), owner_->Previewer());
  // The user string is set only when the progress window has that control.
  if (platform::Window* w = GetWindow(); w != nullptr && w->HasControl(kProgressUserString))
    w->SetText(kProgressUserString, "The User Message");
  owner_->D().Relations(kCustomer).SetQuickScan(true);
  return 0;
}

int OrderReportDriver::OpenReport() {
  // PrintMode (kReportPrintMode) belongs to the report engine behind the
  // target; it is set by whoever plugs the engine in, before this opens it.
  return LevelReportManager::OpenReport();
}

void OrderReportDriver::Refresh() {
  LevelReportManager::Refresh();
  // Before the tables are open there is nothing to fetch.
  if (!files_opened_) return;
  Dictionary& d = owner_->D();
  // fetch copies the code from the current row into the lookup table's key and fetches by it, so
  // the product and state fields match the delivered row.
  auto fetch = [&d](TableId table, const char* field, TableId from, const char* from_field, const char* key) {
    platform::VarRef code = d.Field(table, field);
    platform::CopyValue(code, d.Field(from, from_field));
    if (d.Access(table).TryFetch(key) != 0) {
      // As the view's outer join leaves it: cleared but for the code.
      d.Source(table).ClearBuffer();
      // The code is copied again after the buffer is cleared.
      platform::CopyValue(code, d.Field(from, from_field));
    }
  };
  fetch(kProduct, "PROD:PRODCODE", kItems, "ITEM:PRODCODE", "PROD:BYCODE");
  fetch(kState, "ST:STATECODE", kCustomer, "CUST:STATE", "ST:BYCODE");
}

void OrderReportDriver::Shutdown() {
  LevelReportManager::Shutdown();
  // Tables close only if Init opened them. The flag is then reset, so a repeated Shutdown closes
  // nothing.
  if (files_opened_) owner_->D().Relations(kCustomer).Close();
  files_opened_ = false;
  if (platform::ErrorManager* errors = owner_->Errors()) errors->SetProcedureName("");
}

// ---- the procedure ----

OrderReport::OrderReport(Dictionary* dictionary, platform::ErrorManager* errors, platform::Window* window,
                         platform::EventLoop* loop, const platform::Clock* clock)
    : dictionary_(dictionary), errors_(errors), window_(window), cache_queue_(CacheLayout()),
      sort_queue_(SortLayout()), driver_(this, window, loop, errors, clock) {
  // The entries of views_ follow LevelKind order, as View(kind) and InitLevels index them.
  V.Clear();
  views_[0] = std::make_unique<platform::RecordView>(&dictionary_->Source(kCustomer));
  views_[1] = std::make_unique<platform::RecordView>(&dictionary_->Source(kPhones));
  views_[2] = std::make_unique<platform::RecordView>(&dictionary_->Source(kOrders));
  views_[3] = std::make_unique<platform::RecordView>(&dictionary_->Source(kItems));
  for (LevelKind k : {LevelKind::kCustomer, LevelKind::kPhones, LevelKind::kOrders, LevelKind::kItems})
    levels_[static_cast<size_t>(k)] = std::make_unique<OrderLevel>(this, k);
}

OrderReport::~OrderReport() {
  // Children before the root, as the procedure releases them.
  levels_[3].reset();
  levels_[2].reset();
  levels_[1].reset();
  levels_[0].reset();
}

void OrderReport::InitLevels() {
  Dictionary& d = *dictionary_;
  // Only the Customer level is given the progress window's percent text and thermometer; the other
  // levels pass 0 for both.
  for (auto& level : levels_) level->SetWindow(window_);
  Level(LevelKind::kCustomer)
      .Init(views_[0].get(), kProgressPercentText, kProgressThermometer, d.Field(kCustomer, "CUST:NAME"),
            &customer_step_);
  Level(LevelKind::kPhones).Init(views_[1].get(), 0, 0, d.Field(kPhones, "PHONES:PHONETYPE"), &phones_step_);
  Level(LevelKind::kOrders).Init(views_[2].get(), 0, 0, d.Field(kOrders, "ORD:ORDERNO"), &orders_step_);
  Level(LevelKind::kItems).Init(views_[3].get(), 0, 0, d.Field(kItems, "ITEM:LINENO"), &items_step_);
}

void OrderReport::Print(int32_t band) {
  // Bands are dropped while no report target is set.
  if (report_ != nullptr) report_->PrintBand(band);
}

std::vector<VarRef> OrderReport::BoundVariables() {
  Dictionary& d = *dictionary_;
  return {d.Field(kCustomer, "CUST:CUSTNO"), d.Field(kCustomer, "CUST:NAME"), d.Field(kCustomer, "CUST:ADDRESS"),
          d.Field(kCustomer, "CUST:CITY"), d.Field(kState, "ST:STATECODE"), d.Field(kCustomer, "CUST:ZIP"),
          V.Var("PAGENUMBER"), V.Var("TOTALCOUNTORDERINGCUSTOMERS"), V.Var("CUSTOMERCOUNT"),
          V.Var("OVERALLAVGITEMAMOUNT"), V.Var("LARGESTOVERALLITEM"), V.Var("OVERALLORDERTOTAL"),
          V.Var("OVERALLAVGORDERAMT"), V.Var("AVGORDERSPERCUSTOMER"), V.Var("OVERALLITEMSPERORDER"),
          V.Var("OVERALLORDERCOUNT"), d.Field(kPhones, "PHONES:PHONE"), d.Field(kPhones, "PHONES:PHONETYPE"),
          d.Field(kOrders, "ORD:ORDERDATE"), d.Field(kOrders, "ORD:ORDERNO"), V.Var("AVGORDERAMT"),
          V.Var("AVGITEMAMT"), V.Var("ORDERCOUNT"), V.Var("ORDERVOLUME"), V.Var("LARGESTCUSTOMERLINEITEM"),
          V.Var("ITEMSPERORDER"), d.Field(kProduct, "PROD:DESCRIPTION"), d.Field(kProduct, "PROD:UNITS"),
          d.Field(kItems, "ITEM:QUANTITY"), d.Field(kItems, "ITEM:PRICE"), V.Var("EXTENDEDPRICE"),
          V.Var("ITEMSUM"), V.Var("ITEMCOUNT")};
}

int32_t OrderReport::Run(platform::ReportTarget* report, platform::ReportPreview* previewer) {
  // Both pointers are stored before driver_.Run, because the driver's Init passes them to the
  // level manager.
  report_ = report;
  previewer_ = previewer;
  return driver_.Run();
}

int32_t RunOrderReport(const std::string& data_dir, platform::ReportTarget* report, platform::Window* window,
                       platform::ErrorPresenter* presenter, const RunOptions& options) {
  platform::ErrorManager errors;
  errors.SetPresenter(presenter);
  Dictionary dictionary(data_dir, &errors);
  dictionary.Init();
  // Every table gets the same open mode. Operation sampling is set only when counts are requested.
  for (int t = 0; t < kTableCount; ++t) dictionary.Source(static_cast<TableId>(t)).SetOpenMode(options.open_mode);
  if (options.operations != nullptr) {
    for (int t = 0; t < kTableCount; ++t)
      dictionary.Source(static_cast<TableId>(t)).SampleOperationTimes(options.sample_operation_times);
  }
  platform::EventLoop own_loop(options.clock);
  // The caller's loop is used when one is given; otherwise the run uses a loop of its own built on
  // options.clock.
  platform::EventLoop* loop = options.loop != nullptr ? options.loop : &own_loop;
  int32_t response = platform::kRequestCancelled;
  {
    // The procedure lives in its own scope, so its levels and views are destroyed before the
    // operation counts are read and the dictionary shuts down.
    OrderReport procedure(&dictionary, &errors, window, loop, options.clock);
    // bind runs before the walk, so a renderer's controls already refer to these variables when
    // the first band prints.
    if (options.bind) options.bind(procedure.BoundVariables());
    response = procedure.Run(report, options.previewer);
  }
  if (options.operations != nullptr) {
    for (int t = 0; t < kTableCount; ++t)
      (*options.operations)[static_cast<size_t>(t)] = dictionary.Source(static_cast<TableId>(t)).Operations();
  }
  dictionary.Shutdown();
  return response;
}

}  // namespace app
