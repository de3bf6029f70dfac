/*
 * Describes the six tables of the order database and builds the objects that use them. MakeTables
 * fills each TableSpec with its field layout and keys, once, behind OrderTable. SourceKeys,
 * StoredDefinition and DeclaredName derive engine keys, stored definitions and file names from a
 * spec. OrdersAccess and ItemsAccess prime new records from the current parent records and check
 * quantities, while TableRelations declares how the tables link. A Dictionary owns one source per
 * table and, after Init, an access object and a relations object per table; Shutdown tears these
 * down in order before closing the sources.
 */
#include "app/dictionary.h"

#include "engine/read/descriptors.h"
#include "platform/errors/error_texts.h"
#include "platform/files/postgres_schema.h"
#include "platform/files/postgres_source.h"
#include "platform/values/date.h"

namespace app {
namespace {

using platform::DecimalField;
using platform::FieldOf;
using platform::RecordLayout;
using platform::StringField;
using platform::ValueType;

constexpr uint8_t kDupKey = platform::kKeyDup | platform::kKeyOpt | platform::kKeyNoCase;       // 7
constexpr uint8_t kUniqueKey = platform::kKeyOpt | platform::kKeyNoCase;                        // 6
// In every table below, the primary key is the one whose auto-numbered component is non-zero.
constexpr uint8_t kPrimaryKey = platform::kKeyOpt | platform::kKeyNoCase | platform::kKeyPrimary;  // 0x16

// Entries are assigned by TableId index, so the order of the assignments does not matter. A key's
// last member is the 1-based position of its auto-numbered component, or 0 for none.
std::array<TableSpec, kTableCount> MakeTables() {
  std::array<TableSpec, kTableCount> t;
  // CUST:BYNUMBER numbers CUSTNO as component 1, with no group, so each new customer gets one more
  // than the highest number so far.
  t[kCustomer] = TableSpec{
      "Customer", "Customer", "CUST",
      RecordLayout{FieldOf("CUST:CUSTNO", ValueType::kLong), StringField("CUST:NAME", 30),
                   StringField("CUST:ADDRESS", 30), StringField("CUST:CITY", 20), StringField("CUST:STATE", 2),
                   DecimalField("CUST:ZIP", 5, 0), StringField("CUST:CONTACT", 20),
                   StringField("CUST:NAMEPRIMO", 3)},
      {{"CUST:BYNAME", {"CUST:NAME"}, kDupKey, "By Customer Name", 0},
       {"CUST:BYNUMBER", {"CUST:CUSTNO"}, kPrimaryKey, "By Customer Account Number", 1},
       {"CUST:BYSTATECODE", {"CUST:STATE"}, kDupKey, "By State Code", 0},
       {"CUST:BYNAMEBYSTATE", {"CUST:STATE", "CUST:NAME"}, kDupKey, "CUST:ByNameByState", 0}}};
  t[kState] = TableSpec{
      "State", "STATE", "ST",
      RecordLayout{StringField("ST:STATECODE", 2), StringField("ST:STATENAME", 20)},
      {{"ST:BYCODE", {"ST:STATECODE"}, kUniqueKey, "By State Code", 0},
       {"ST:BYSTATE", {"ST:STATENAME"}, kDupKey, "By State Name", 0}}};
  // PROD:BYDESC appends PRODCODE, so products that share a description still sort in a fixed
  // order.
  t[kProduct] = TableSpec{
      "Product", "PRODUCT", "PROD",
      RecordLayout{FieldOf("PROD:PRODCODE", ValueType::kShort), StringField("PROD:DESCRIPTION", 50),
                   DecimalField("PROD:PRICE", 7, 2), StringField("PROD:UNITS", 20)},
      {{"PROD:BYCODE", {"PROD:PRODCODE"}, kPrimaryKey, "By Product Code", 1},
       {"PROD:BYDESC", {"PROD:DESCRIPTION", "PROD:PRODCODE"}, kDupKey, "By Product Description", 0}}};
  // Phones have no auto-numbered key; a customer's phones are reached through PHONES:BYCUSTNO.
  t[kPhones] = TableSpec{
      "Phones", "PHONES", "PHONES",
      RecordLayout{FieldOf("PHONES:CUSTNO", ValueType::kLong), DecimalField("PHONES:PHONE", 11, 0),
                   StringField("PHONES:PHONETYPE", 10)},
      {{"PHONES:BYCUSTNO", {"PHONES:CUSTNO", "PHONES:PHONETYPE"}, kDupKey, "PHONES:ByCustNo", 0}}};
  // ORD:BYCUSTOMER numbers ORDERNO, component 2, within each CUSTNO, so every customer's orders
  // run 1, 2, 3 and so on.
  t[kOrders] = TableSpec{
      "Orders", "ORDERS", "ORD",
      RecordLayout{FieldOf("ORD:CUSTNO", ValueType::kLong), FieldOf("ORD:ORDERNO", ValueType::kLong),
                   FieldOf("ORD:ORDERDATE", ValueType::kLong), StringField("ORD:REFERENCE", 24),
                   StringField("ORD:SHIPTO", 32), StringField("ORD:SHIPADDRESS", 32),
                   StringField("ORD:SHIPCITY", 22), StringField("ORD:SHIPSTATE", 2),
                   DecimalField("ORD:SHIPZIP", 5, 0), FieldOf("ORD:SHIPPED", ValueType::kByte),
                   StringField("ORD:CARRIER", 1), DecimalField("ORD:ORDERTOTAL", 7, 2)},
      {{"ORD:BYCUSTOMER", {"ORD:CUSTNO", "ORD:ORDERNO"}, kPrimaryKey, "By Order Number within Customer Number",
        2}}};
  // ITEM:ASENTERED numbers LINENO, component 3, within each customer and order; ITEM:BYPRODUCT
  // allows duplicates and reaches the lines of one product.
  t[kItems] = TableSpec{
      "Items", "ITEMS", "ITEM",
      RecordLayout{FieldOf("ITEM:CUSTNO", ValueType::kLong), FieldOf("ITEM:ORDERNO", ValueType::kLong),
                   FieldOf("ITEM:LINENO", ValueType::kShort), FieldOf("ITEM:PRODCODE", ValueType::kShort),
                   FieldOf("ITEM:QUANTITY", ValueType::kShort), DecimalField("ITEM:PRICE", 7, 2),
                   DecimalField("ITEM:TOTAL", 7, 2)},
      {{"ITEM:ASENTERED", {"ITEM:CUSTNO", "ITEM:ORDERNO", "ITEM:LINENO"}, kPrimaryKey,
        "Line Number within Order Number", 3},
       {"ITEM:BYPRODUCT", {"ITEM:PRODCODE", "ITEM:ORDERNO", "ITEM:LINENO"}, kDupKey,
        "Order Number within Product Code", 0}}};
  return t;
}

}  // namespace

const TableSpec& OrderTable(TableId id) {
  // Built on the first call and shared afterwards; C++ runs that initialisation once, even across
  // threads. id must be below kTableCount.
  static const std::array<TableSpec, kTableCount> tables = MakeTables();
  return tables[static_cast<size_t>(id)];
}

std::vector<platform::SourceKey> SourceKeys(const TableSpec& spec) {
  std::vector<platform::SourceKey> keys;
  for (const KeySpec& k : spec.keys) {
    platform::SourceKey s{k.name, {}, k.attributes};
    // Field names become layout indices; a name missing from the layout passes through as Find's
    // negative result.
    for (const std::string& f : k.fields) s.fields.push_back(spec.layout.Find(f));
    keys.push_back(std::move(s));
  }
  return keys;
}

int StoredDefinition(TableId id, engine::format::TableDefinition* out) {
  const TableSpec& spec = OrderTable(id);
  engine::read::FileObject file;
  // Only the declaration feeds BuildDescriptors, and the file object is discarded on return. *out
  // is left untouched when building fails.
  platform::EngineSource::Declare(spec.layout, SourceKeys(spec), &file);
  engine::read::Descriptors d;
  engine::read::DeclarationError error;
  if (const int e = engine::read::BuildDescriptors(file, &d, &error)) return e;
  *out = engine::read::ToDefinition(d);
  return 0;
}

std::string DeclaredName(const std::string& data_dir, TableId id) {
  const std::string& name = OrderTable(id).physical_name;
  // "data" and "data/" both give "data/Customer"; an empty directory gives "Customer" alone.
  if (data_dir.empty()) return name;
  return data_dir.back() == '/' ? data_dir + name : data_dir + "/" + name;
}

// ---- default values and the quantity check ----

void OrdersAccess::PrimeFields() {
  Dictionary& d = *dictionary_;
  auto copy = [&](const char* to, TableId from_table, const char* from) {
    // Copies a field of the current Customer record into the new order.
    platform::CopyValue(d.Field(kOrders, to), d.Field(from_table, from));
  };
  copy("ORD:CUSTNO", kCustomer, "CUST:CUSTNO");
  // A new order is dated today.
  d.Field(kOrders, "ORD:ORDERDATE").SetReal(platform::TodayDayNumber());
  copy("ORD:REFERENCE", kCustomer, "CUST:CONTACT");
  copy("ORD:SHIPTO", kCustomer, "CUST:NAME");
  copy("ORD:SHIPADDRESS", kCustomer, "CUST:ADDRESS");
  copy("ORD:SHIPCITY", kCustomer, "CUST:CITY");
  copy("ORD:SHIPSTATE", kCustomer, "CUST:STATE");
  copy("ORD:SHIPZIP", kCustomer, "CUST:ZIP");
  d.Field(kOrders, "ORD:SHIPPED").SetReal(0);
  d.Field(kOrders, "ORD:CARRIER").SetText("Mail");  // cut to the field: "M"
}

void ItemsAccess::PrimeFields() {
  Dictionary& d = *dictionary_;
  // A new line takes its customer from the current order and its price from the current product
  // record.
  platform::CopyValue(d.Field(kItems, "ITEM:CUSTNO"), d.Field(kOrders, "ORD:CUSTNO"));
  platform::CopyValue(d.Field(kItems, "ITEM:PRICE"), d.Field(kProduct, "PROD:PRICE"));
}

platform::Severity ItemsAccess::ValidateField(int field) {
  constexpr int kQuantityField = 5;
  // Only the quantity field is checked; every other field passes with kNotify.
  if (field != kQuantityField) return platform::Severity::kNotify;
  const double quantity = dictionary_->Field(kItems, "ITEM:QUANTITY").GetReal();
  // Quantities from 1 to 999990 pass; 0 and negative quantities fail.
  if (quantity >= 1 && quantity <= 999990) return platform::Severity::kNotify;
  platform::ErrorManager* errors = Errors();
  // Without an error manager the failure comes back as a warning, with no message shown.
  if (errors == nullptr) return platform::Severity::kWarning;
  errors->SetField("Quantity Ordered");
  // The returned severity is whatever the error manager's message yields.
  return errors->ThrowMessage(platform::kMsgRangeError, "1 .. 999990");
}

// ---- relations ----

void TableRelations::DeclareRelations() {
  Dictionary& d = *dictionary_;
  using platform::RelationKind;
  // Init makes every table's relations object a TableRelations, which is what allows this
  // downcast.
  auto rel = [&](TableId other) { return &static_cast<TableRelations&>(d.Relations(other)); };
  switch (id_) {
    case kCustomer:
      // kRelated links name no key. One-to-many links name the child's key and the parent-to-child
      // field pairs that fill it.
      AddRelation(rel(kState), RelationKind::kRelated, "");
      AddRelation(rel(kPhones), RelationKind::kOneToMany, "PHONES:BYCUSTNO", {{"CUST:CUSTNO", "PHONES:CUSTNO"}});
      AddRelation(rel(kOrders), RelationKind::kOneToMany, "ORD:BYCUSTOMER", {{"CUST:CUSTNO", "ORD:CUSTNO"}});
      break;
    case kState:
      AddRelation(rel(kOrders), RelationKind::kRelated, "");
      AddRelation(rel(kCustomer), RelationKind::kOneToMany, "CUST:BYSTATECODE", {{"ST:STATECODE", "CUST:STATE"}});
      break;
    case kProduct:
      AddRelation(rel(kItems), RelationKind::kOneToMany, "ITEM:BYPRODUCT", {{"PROD:PRODCODE", "ITEM:PRODCODE"}});
      break;
    case kPhones:
      AddRelation(rel(kCustomer), RelationKind::kRelated, "");
      break;
    case kOrders:
      AddRelation(rel(kCustomer), RelationKind::kRelated, "");
      // An order's ship state finds its State record through ST:BYCODE; a state with no record,
      // such as PR in the demo data, finds none.
      AddRelation(rel(kState), RelationKind::kManyToOne, "ST:BYCODE", {{"ORD:SHIPSTATE", "ST:STATECODE"}});
      AddRelation(rel(kItems), RelationKind::kOneToMany, "ITEM:ASENTERED",
                  {{"ORD:CUSTNO", "ITEM:CUSTNO"}, {"ORD:ORDERNO", "ITEM:ORDERNO"}});
      break;
    case kItems:
      AddRelation(rel(kProduct), RelationKind::kRelated, "");
      AddRelation(rel(kOrders), RelationKind::kRelated, "");
      break;
    // kTableCount is no table; listing it completes the switch.
    case kTableCount: break;
  }
}

// ---- the dictionary ----

Dictionary::Dictionary(std::string data_dir, platform::ErrorManager* errors)
    : data_dir_(std::move(data_dir)), errors_(errors) {
  std::shared_ptr<platform::ServerConnection> server;
  // Server locations share one connection among all six sources; otherwise each table is an engine
  // file under data_dir.
  if (platform::IsServerLocation(data_dir_)) server = std::make_shared<platform::ServerConnection>(data_dir_);
  for (int i = 0; i < kTableCount; ++i) {
    const TableId id = static_cast<TableId>(i);
    const TableSpec& spec = OrderTable(id);
    if (server) {
      sources_[i] = std::make_unique<platform::PostgresSource>(spec.label, spec.layout, SourceKeys(spec), server,
                                                               platform::ServerTableName(spec.physical_name));
      continue;
    }
    auto source = std::make_unique<platform::EngineSource>(spec.label, spec.layout, SourceKeys(spec));
    source->SetFileName(DeclaredName(data_dir_, id));
    // engine_sources_ keeps a non-owning pointer and is set only for engine sources.
    engine_sources_[i] = source.get();
    sources_[i] = std::move(source);
  }
}

Dictionary::~Dictionary() { Shutdown(); }

void Dictionary::Init() {
  // Calling Init again does nothing once it has run.
  if (Initialised()) return;
  for (TableId id : kCreationOrder) {
    const TableSpec& spec = OrderTable(id);
    if (id == kOrders) {
      access_[id] = std::make_unique<OrdersAccess>(this);
    } else if (id == kItems) {
      access_[id] = std::make_unique<ItemsAccess>(this);
    } else {
      // Tables without their own rules get a plain TableAccess.
      access_[id] = std::make_unique<platform::TableAccess>();
    }
    platform::TableAccess& a = *access_[id];
    // The access object gets a raw pointer to the source, so sources_ must outlive access_;
    // Shutdown's order keeps that.
    a.Init(sources_[id].get(), spec.label, errors_);
    for (const KeySpec& k : spec.keys) a.AddKey(k.name, k.description, k.auto_component);
    a.SetCreate(false);
    a.SetLockRecover(10);
    // trace_ records each step with its table label, in the order done.
    trace_.push_back("access " + spec.label);
    relations_[id] = std::make_unique<TableRelations>(this, id);
    trace_.push_back("relations " + spec.label);
  }
  // A second loop initialises each relations object only after every table has its access and
  // relations objects, so one table's relations can refer to any other's.
  for (TableId id : kCreationOrder) {
    relations_[id]->Init(access_[id].get());
    trace_.push_back("init " + OrderTable(id).label);
  }
}

int Dictionary::OpenAll() {
  // Before Init there is nothing to open.
  if (!Initialised()) return platform::kErrFileNotOpen;
  int first = 0;
  for (TableId id : {kCustomer, kState, kProduct, kPhones, kOrders, kItems}) {
    const int e = access_[id]->Open();
    // Every table is tried; the first error is kept and the remaining tables are still opened.
    if (e != 0 && first == 0) first = e;
  }
  return first;
}

bool Dictionary::ReportReadFailure() {
  if (!Initialised()) return false;
  for (TableId id : {kCustomer, kState, kProduct, kPhones, kOrders, kItems}) {
    const int e = sources_[id]->LastError().error;
    // The end of a range and a record not found are answers, not failures.
    if (e == 0 || e == platform::kErrRecordNotAvailable || e == platform::kErrRecordNotFound) continue;
    // Reports the first failing table in this order and stops, so each call shows at most one
    // failure.
    access_[id]->Report(e);
    return true;
  }
  return false;
}

void Dictionary::Shutdown() {
  if (!Initialised()) return;
  for (TableId id : kCreationOrder) {
    // Every relations object is killed before any is destroyed. Relations go before the access
    // objects they use, and those go before the sources are closed.
    relations_[id]->Kill();
    trace_.push_back("kill " + OrderTable(id).label);
  }
  for (TableId id : kCreationOrder) relations_[id].reset();
  for (TableId id : kCreationOrder) access_[id].reset();
  for (auto& s : sources_) s->Close();
}

}  // namespace app
