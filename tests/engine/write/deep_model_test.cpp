// A randomized model test of deep trees through the operation entry. An
// ITEMS-shaped table (ID LONG unique, NAME STRING(12) with duplicates and
// no case) gets a third key on a long text field TAG, whose entries are so
// long that a page holds few of them: the file reaches four levels and more
// with a few thousand records. ADD, APPEND, PUT and DELETE (single and in
// stream batches), builds (BUILDfile, BUILDkey), EMPTY, COPY over a deep
// table, REMOVE of a deep table and CREATE over one run against an
// in-memory model; at every check every key is read forwards and backwards
// and compared with the model, and the file passes the structural check.
//
// The sizes come from the environment for the long runs
// (scripts/reliability.d/engine-deep-model): DEEP_MODEL_RECORDS,
// DEEP_MODEL_TAG (TAG's length), DEEP_MODEL_ROUNDS, DEEP_MODEL_OPS (random
// operations per round), DEEP_MODEL_SEED. The test prints one line of
// counts, "deep model: ...".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <unordered_map>

#include "engine/entry/entry.h"
#include "engine/read/file_check.h"
#include "tests/engine/write/fixtures.h"
#include "tests/engine/write/record_fixture.h"

namespace engine::write::testing {
namespace {

using read::kOk;

struct Config {
  int records = 800;
  int tag_length = 1500;
  int rounds = 8;
  int ops = 300;
  std::uint32_t seed = 5;
};

Config FromEnvironment() {
  Config c;
  auto take = [](const char* name, auto* value) {
    if (const char* v = std::getenv(name); v != nullptr && *v != '\0')
      *value = static_cast<std::remove_pointer_t<decltype(value)>>(std::strtoll(v, nullptr, 10));
  };
  take("DEEP_MODEL_RECORDS", &c.records);
  take("DEEP_MODEL_TAG", &c.tag_length);
  take("DEEP_MODEL_ROUNDS", &c.rounds);
  take("DEEP_MODEL_OPS", &c.ops);
  take("DEEP_MODEL_SEED", &c.seed);
  c.tag_length = std::clamp(c.tag_length, 4, 7000);  // three letters that order it, then filler
  c.records = std::max(c.records, 1);
  return c;
}

struct Rec {
  std::int32_t id = 0;
  std::string name;  // clipped
  std::string tag;   // clipped
  bool operator==(const Rec&) const = default;
};
using Model = std::map<std::uint32_t, Rec>;  // by record number

constexpr int kKeys = 3;  // KEYID, KEYNAME, KEYTAG

// The declared table: the record fixture's ITEMS with TAG and KEYTAG added.
class DeepTable {
 public:
  DeepTable(const std::string& name, int tag_length) : t_(name, false), tag_length_(tag_length) {
    read::FieldDecl tag;
    tag.type = 18;
    tag.offset = 16;
    tag.label = "ITE:TAG";
    tag.element_size = static_cast<std::uint32_t>(tag_length);
    t_.file.fields.push_back(tag);
    read::KeyDecl k;
    k.label = "ITE:KEYTAG";
    k.duplicates = true;
    k.components = {3};
    t_.file.keys.push_back(k);
    t_.file.record.assign(16 + static_cast<std::size_t>(tag_length), ' ');
  }
  int Op(int code, std::int64_t number = 0, int key = -1) { return t_.Op(code, number, key); }
  int OpText(int code, const std::string& text) {
    read::OperationArgs args;
    args.text = text;
    entry::Operation(code, t_.file, args);
    return t_.file.errors.error;
  }
  void Set(const Rec& r) {
    std::vector<std::uint8_t>& b = t_.file.record;
    b.assign(16 + static_cast<std::size_t>(tag_length_), ' ');
    std::memcpy(b.data(), &r.id, 4);
    std::memcpy(b.data() + 4, r.name.data(), std::min<std::size_t>(12, r.name.size()));
    std::memcpy(b.data() + 16, r.tag.data(), std::min<std::size_t>(tag_length_, r.tag.size()));
  }
  std::uint32_t Pointer() { return t_.Pointer(); }
  std::string FileError() const { return t_.file.errors.file_error_code; }
  bool IsOpen() const { return (t_.file.state_flags & read::kStateOpen) != 0; }
  void Close() { t_.Close(); }

 private:
  ItemsTable t_;
  int tag_length_;
};

std::string Clipped(const std::uint8_t* p, std::size_t n) {
  std::string s(reinterpret_cast<const char*>(p), n);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The model's records in key k's order (ties of duplicate keys by record
// number, as the record number ends each of their entries).
std::vector<std::uint32_t> ModelOrder(const Model& m, int k) {
  std::vector<std::pair<std::string, std::uint32_t>> keyed;
  keyed.reserve(m.size());
  for (const auto& [r, rec] : m) {
    std::string value;
    if (k == 0) {
      // Big-endian with the sign bit flipped: byte order is numeric order.
      const std::uint32_t u = static_cast<std::uint32_t>(rec.id) ^ 0x80000000u;
      for (int shift = 24; shift >= 0; shift -= 8) value.push_back(static_cast<char>((u >> shift) & 0xFF));
    } else {
      value = k == 1 ? Upper(rec.name) : rec.tag;
    }
    keyed.emplace_back(std::move(value), r);
  }
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    const int order = a.first.compare(b.first);  // bytes as unsigned, as memcmp does
    return order != 0 ? order < 0 : a.second < b.second;
  });
  std::vector<std::uint32_t> order;
  order.reserve(keyed.size());
  for (const auto& [value, r] : keyed) order.push_back(r);
  return order;
}

// Reads key k of the table both ways; returns the first difference from
// the model, or "".
std::string CompareKey(const std::string& table, const Model& m, int k, int tag_length) {
  const std::vector<std::uint32_t> want = ModelOrder(m, k);
  for (const bool backwards : {false, true}) {
    entry::TableReader r;
    if (r.Open(table, "", "", read::kAccessReadWrite | read::kDenyNone) != 0)
      return "open " + table + ": " + std::to_string(r.error());
    r.SetOrder(k);
    std::size_t i = 0;
    int e = backwards ? r.Last() : r.First();
    for (; e == 0; e = backwards ? r.Previous() : r.Next(), ++i) {
      const std::string where = "key " + std::to_string(k) + (backwards ? " backwards" : " forwards") + " at " +
                                std::to_string(i) + ": ";
      if (i >= want.size()) return where + "more records than the model's " + std::to_string(want.size());
      const std::uint32_t expected = want[backwards ? want.size() - 1 - i : i];
      if (r.record_number() != expected)
        return where + "record " + std::to_string(r.record_number()) + ", model " + std::to_string(expected);
      const Rec& rec = m.at(expected);
      const std::uint8_t* b = r.record().data();
      std::int32_t id = 0;
      std::memcpy(&id, b, 4);
      const Rec got{id, Clipped(b + 4, 12), Clipped(b + 16, static_cast<std::size_t>(tag_length))};
      if (!(got == rec)) return where + "record " + std::to_string(expected) + " differs from the model";
    }
    if (e != read::kErrNotAvailable) return "the read ended with error " + std::to_string(e) + ", " + r.errors().file_error_code;
    if (i != want.size())
      return "key " + std::to_string(k) + ": " + std::to_string(i) + " records, model " + std::to_string(want.size());
  }
  return "";
}

struct Counts {
  std::map<std::string, long> ops;
  long checks = 0;
  long most_records = 0;
  int most_levels = 0;
};

class DeepModel {
 public:
  explicit DeepModel(const Config& config) : config_(config), rng_(config.seed), path_(dir_.File("deep.rvk")) {}

  void Run() {
    // A table that stays untouched beside the working ones, so that REMOVE
    // keeps the file and every whole-table operation must leave it alone.
    {
      ItemsTable other(path_ + "\\!OTHER", false);
      ASSERT_EQ(other.Op(read::kOpCreate), kOk);
      ASSERT_EQ(other.Open(), kOk);
      for (int i = 0; i < 30; ++i) {
        other.Set(i, "other" + std::to_string(i));
        ASSERT_EQ(other.Op(read::kOpAdd), kOk);
        other_rows_.push_back(Row{other.Pointer(), i, "other" + std::to_string(i)});
      }
    }
    Open(true);
    for (int round = 0; round < config_.rounds; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      ASSERT_NO_FATAL_FAILURE(Grow());
      ASSERT_NO_FATAL_FAILURE(Mix());
      ASSERT_NO_FATAL_FAILURE(Check());
      // A whole-table step, in turn (the last round always empties).
      switch (round == config_.rounds - 1 ? 3 : round % 4) {
        case 0: ASSERT_NO_FATAL_FAILURE(CopyAside()); break;       // the copy stays: next time COPY replaces it
        case 1: ASSERT_NO_FATAL_FAILURE(CopyAndSwitch()); break;   // REMOVE of the deep original
        case 2: ASSERT_NO_FATAL_FAILURE(CreateOverCopy()); break;  // CREATE over a deep table
        case 3: ASSERT_NO_FATAL_FAILURE(Empty()); break;
      }
    }
    if (table_) table_->Close();
    ASSERT_NO_FATAL_FAILURE(Check());
    std::printf("deep model: %ld records at most, %zu at the end, %d levels reached, tag %d bytes, seed %u; ",
                counts_.most_records, model_.size(), counts_.most_levels, config_.tag_length, config_.seed);
    for (const auto& [op, n] : counts_.ops) std::printf("%s %ld, ", op.c_str(), n);
    std::printf("%ld checks passed\n", counts_.checks);
    std::fflush(stdout);
  }

  const Counts& counts() const { return counts_; }

 private:
  std::string Table(const std::string& name) const { return path_ + "\\!" + name; }
  std::string Other() const { return current_ == "A" ? "B" : "A"; }

  void Open(bool create) {
    table_ = std::make_unique<DeepTable>(Table(current_), config_.tag_length);
    if (create) { ASSERT_EQ(table_->Op(read::kOpCreate), kOk); }
    ASSERT_EQ(table_->Op(read::kOpOpen, read::kAccessReadWrite | read::kDenyWrite), kOk);
  }

  void Count(const char* op) { ++counts_.ops[op]; }

  Rec RandomRec() {
    static const char* names[] = {"apple", "Apple", "pear", "PLUM", "fig", "kiwi", "Lime", "mango", "Peach"};
    Rec r;
    r.id = static_cast<std::int32_t>(rng_() % static_cast<std::uint32_t>(config_.records * 3));
    r.name = names[rng_() % 9];
    // The TAG's first three letters decide its order (many duplicates); the
    // rest fills the field so that every entry has the key's full length.
    for (int i = 0; i < 3; ++i) r.tag.push_back(static_cast<char>('A' + rng_() % 8));
    r.tag.append(static_cast<std::size_t>(config_.tag_length) - 3, 'x');
    return r;
  }

  bool IdHeld(std::int32_t id, std::uint32_t except) const {
    auto it = ids_.find(id);
    return it != ids_.end() && it->second != except;
  }
  void Store(std::uint32_t r, const Rec& rec) {
    if (auto old = model_.find(r); old != model_.end()) {
      ids_.erase(old->second.id);
    } else {
      slot_[r] = live_.size();
      live_.push_back(r);
    }
    model_[r] = rec;
    ids_[rec.id] = r;
  }
  void Forget(std::uint32_t r) {
    ids_.erase(model_.at(r).id);
    model_.erase(r);
    const std::size_t at = slot_.at(r);
    live_[at] = live_.back();
    slot_[live_[at]] = at;
    live_.pop_back();
    slot_.erase(r);
  }
  // The model replaced as a whole (emptied, or renumbered by a copy).
  void Reset(Model m) {
    model_.clear();
    ids_.clear();
    live_.clear();
    slot_.clear();
    for (const auto& [r, rec] : m) Store(r, rec);
  }
  std::uint32_t Pick() { return live_[rng_() % live_.size()]; }
  void Seen() {
    counts_.most_records = std::max<long>(counts_.most_records, static_cast<long>(model_.size()));
  }

  void Add() {
    const Rec rec = RandomRec();
    table_->Set(rec);
    const int e = table_->Op(read::kOpAdd);
    Count("ADD");
    if (IdHeld(rec.id, 0)) {
      ASSERT_EQ(e, read::kErrDuplicateKey);
    } else {
      ASSERT_EQ(e, kOk) << "ADD, file error " << table_->FileError();
      Store(table_->Pointer(), rec);
    }
  }

  // APPENDs (ids the model does not hold, so that the build finds no
  // duplicate), then a build: BUILDfile, or BUILDkey of every key in a
  // random order.
  void AppendAndBuild(int n) {
    for (int i = 0; i < n; ++i) {
      const Rec rec = RandomRec();
      if (IdHeld(rec.id, 0)) continue;
      table_->Set(rec);
      ASSERT_EQ(table_->Op(read::kOpAppend), kOk) << "APPEND, file error " << table_->FileError();
      Count("APPEND");
      Store(table_->Pointer(), rec);
    }
    if (rng_() % 2 == 0) {
      ASSERT_EQ(table_->Op(read::kOpBuildFile), kOk) << "BUILDfile, file error " << table_->FileError();
      Count("BUILDfile");
    } else {
      std::vector<int> keys{0, 1, 2};
      std::shuffle(keys.begin(), keys.end(), rng_);
      for (const int k : keys) {
        ASSERT_EQ(table_->Op(read::kOpBuildKey, 0, k), kOk) << "BUILDkey " << k << ", file error "
                                                            << table_->FileError();
        Count("BUILDkey");
      }
    }
  }

  void Put() {
    const std::uint32_t r = Pick();
    ASSERT_EQ(table_->Op(read::kOpGetFilePtr, r), kOk);
    Rec rec = model_.at(r);
    // Change one field, or all of them.
    const Rec fresh = RandomRec();
    switch (rng_() % 4) {
      case 0: rec.id = fresh.id; break;
      case 1: rec.name = fresh.name; break;
      case 2: rec.tag = fresh.tag; break;
      default: rec = fresh;
    }
    table_->Set(rec);
    const int e = table_->Op(read::kOpPut);
    Count("PUT");
    if (IdHeld(rec.id, r)) {
      ASSERT_EQ(e, read::kErrDuplicateKey);
    } else {
      ASSERT_EQ(e, kOk) << "PUT of record " << r << ", file error " << table_->FileError();
      Store(r, rec);
    }
  }

  void Delete() {
    const std::uint32_t r = Pick();
    ASSERT_EQ(table_->Op(read::kOpGetFilePtr, r), kOk);
    ASSERT_EQ(table_->Op(read::kOpDelete), kOk) << "DELETE of record " << r << ", file error " << table_->FileError();
    Count("DELETE");
    Forget(r);
  }

  // Up to the configured size, mostly ADDs in stream batches (as an import
  // does), some APPENDs with their build.
  void Grow() {
    while (static_cast<int>(model_.size()) < config_.records) {
      ASSERT_EQ(table_->Op(read::kOpStream), kOk);
      const int batch = std::min(config_.records - static_cast<int>(model_.size()), 500);
      for (int i = 0; i < batch; ++i) ASSERT_NO_FATAL_FAILURE(Add());
      ASSERT_EQ(table_->Op(read::kOpFlush), kOk) << "FLUSH, file error " << table_->FileError();
      if (rng_() % 3 == 0) { ASSERT_NO_FATAL_FAILURE(AppendAndBuild(config_.records / 20 + 1)); }
      Seen();
    }
  }

  // Random ADD, PUT and DELETE around the configured size (DELETE a little
  // more likely once above it), a quarter of the batches in stream mode.
  void Mix() {
    int done = 0;
    while (done < config_.ops) {
      const bool stream = rng_() % 4 == 0;
      if (stream) { ASSERT_EQ(table_->Op(read::kOpStream), kOk); }
      const int batch = std::min(config_.ops - done, 50);
      for (int i = 0; i < batch; ++i) {
        const bool above = static_cast<int>(model_.size()) > config_.records;
        const std::uint32_t what = rng_() % 100;
        if (model_.empty() || what < (above ? 30u : 40u)) {
          ASSERT_NO_FATAL_FAILURE(Add());
        } else if (what < 70) {
          ASSERT_NO_FATAL_FAILURE(Put());
        } else {
          ASSERT_NO_FATAL_FAILURE(Delete());
        }
      }
      if (stream) { ASSERT_EQ(table_->Op(read::kOpFlush), kOk) << "FLUSH, file error " << table_->FileError(); }
      done += batch;
      Seen();
    }
    if (rng_() % 2 == 0) { ASSERT_NO_FATAL_FAILURE(AppendAndBuild(config_.ops / 10 + 1)); }
  }

  // Every key of the working table both ways against the model, the other
  // table as it was, and the whole file sound.
  void Check() {
    const bool reopen = table_ && table_->IsOpen();
    if (reopen) table_->Close();
    for (int k = 0; k < kKeys; ++k) {
      const std::string difference = CompareKey(Table(current_), model_, k, config_.tag_length);
      ASSERT_EQ(difference, "");
    }
    ASSERT_NO_FATAL_FAILURE(CheckFileAndOther());
    if (reopen) { ASSERT_NO_FATAL_FAILURE(Open(false)); }
  }

  void CheckFileAndOther() {
    ASSERT_EQ(ReadInOrder(Table("OTHER"), 0, false), other_rows_);
    read::CheckReport report;
    ASSERT_EQ(entry::CheckFile(path_, "", &report), 0);
    ASSERT_TRUE(report.ok()) << report.problems.front();
    const auto problems = TreeProblems(path_);
    ASSERT_TRUE(problems.empty()) << problems.front();
    counts_.most_levels = std::max(counts_.most_levels, ShapeOf(path_).levels);
    ++counts_.checks;
  }

  // COPY of the working table to the other name, replacing what is there
  // (a deep copy from an earlier round); the copy equals the model with its
  // records renumbered, found again by their unique ids.
  void CopyToOther(Model* copied) {
    table_->Close();
    ASSERT_EQ(table_->OpText(read::kOpCopy, Table(Other())), kOk) << "COPY, file error " << table_->FileError();
    Count("COPY");
    entry::TableReader r;
    ASSERT_EQ(r.Open(Table(Other()), "", "", read::kAccessReadWrite | read::kDenyNone), 0);
    r.SetOrder(0);
    for (int e = r.First(); e == 0; e = r.Next()) {
      std::int32_t id = 0;
      std::memcpy(&id, r.record().data(), 4);
      const auto it = ids_.find(id);
      ASSERT_NE(it, ids_.end()) << "the copy holds id " << id;
      (*copied)[r.record_number()] = model_.at(it->second);
    }
    ASSERT_EQ(copied->size(), model_.size());
  }

  void CopyAside() {
    Model copied;
    ASSERT_NO_FATAL_FAILURE(CopyToOther(&copied));
    for (int k = 0; k < kKeys; ++k) ASSERT_EQ(CompareKey(Table(Other()), copied, k, config_.tag_length), "");
    ASSERT_NO_FATAL_FAILURE(Open(false));
  }

  void CopyAndSwitch() {
    Model copied;
    ASSERT_NO_FATAL_FAILURE(CopyToOther(&copied));
    ASSERT_EQ(table_->Op(read::kOpRemove), kOk) << "REMOVE, file error " << table_->FileError();
    Count("REMOVE");
    Reset(std::move(copied));
    current_ = Other();
    ASSERT_NO_FATAL_FAILURE(Check());
    ASSERT_NO_FATAL_FAILURE(Open(false));
  }

  // CREATE over the copy (deep, when one was made) replaces it with an
  // empty table; the working table keeps everything.
  void CreateOverCopy() {
    Model copied;
    ASSERT_NO_FATAL_FAILURE(CopyToOther(&copied));
    DeepTable other(Table(Other()), config_.tag_length);
    ASSERT_EQ(other.Op(read::kOpCreate), kOk) << "CREATE, file error " << other.FileError();
    Count("CREATE");
    for (int k = 0; k < kKeys; ++k) ASSERT_EQ(CompareKey(Table(Other()), Model{}, k, config_.tag_length), "");
    ASSERT_NO_FATAL_FAILURE(Check());
    ASSERT_NO_FATAL_FAILURE(Open(false));
  }

  void Empty() {
    ASSERT_EQ(table_->Op(read::kOpEmpty), kOk) << "EMPTY of " << model_.size() << " records, file error "
                                               << table_->FileError();
    Count("EMPTY");
    Reset({});
    ASSERT_NO_FATAL_FAILURE(Check());
  }

  Config config_;
  std::mt19937 rng_;
  TempDir dir_;
  std::string path_;
  std::string current_ = "A";
  std::unique_ptr<DeepTable> table_;
  Model model_;
  std::map<std::int32_t, std::uint32_t> ids_;  // id -> record number
  std::vector<std::uint32_t> live_;             // the record numbers, for picking one
  std::unordered_map<std::uint32_t, std::size_t> slot_;  // record number -> index in live_
  std::vector<Row> other_rows_;
  Counts counts_;
};

TEST(DeepTree, EveryOperationAgainstAModelAtFourLevelsAndMore) {
  const Config config = FromEnvironment();
  DeepModel model(config);
  ASSERT_NO_FATAL_FAILURE(model.Run());
  EXPECT_GE(model.counts().most_levels, 4);
  for (const char* op : {"ADD", "APPEND", "PUT", "DELETE", "EMPTY", "BUILDfile", "BUILDkey", "COPY", "REMOVE",
                         "CREATE"})
    EXPECT_GT(model.counts().ops.count(op), 0u) << op << " never ran";
}

}  // namespace
}  // namespace engine::write::testing
