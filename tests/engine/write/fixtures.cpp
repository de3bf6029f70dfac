/*
 * Helpers for the write tests: temporary directories, whole-file reads and writes, generated
 * record images, bulk-built tables with one field, and sessions over a file context. On top of a
 * session, ReadAllEntries collects every entry in key order, and Counter looks up one counter
 * entry in that map. ShapeOf and TreeProblems walk the page tree from the header's root, checking
 * levels, key order, size estimates, separators and the packing of page blocks. TreeProblems and
 * Sound also run the engine's file check, so a test can assert both the structure and the check's
 * verdict.
 */
#include "tests/engine/write/fixtures.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <stdexcept>

#include "engine/entry/entry.h"
#include "engine/format/block_map.h"
#include "engine/format/cipher.h"
#include "engine/format/bulk_builder.h"
#include "engine/format/collation.h"
#include "engine/format/page.h"
#include "engine/read/file_check.h"

namespace engine::write::testing {

// Reads the size multiplier from ENGINE_WRITE_SCALE. Unset, non-numeric, zero or negative values
// all give 1.
int Scale() {
  const char* v = std::getenv("ENGINE_WRITE_SCALE");
  const int n = v ? std::atoi(v) : 1;
  return n < 1 ? 1 : n;
}

TempDir::TempDir() {
  // mkdtemp replaces the trailing XXXXXX in place, so the template must be a writable array.
  char templ[] = "/tmp/engine_write_XXXXXX";
  if (::mkdtemp(templ) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = templ;
}

TempDir::~TempDir() {
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void WriteFile(const std::string& path, const format::Bytes& bytes) {
  // trunc replaces any earlier contents of the file.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

format::Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return format::Bytes(std::istreambuf_iterator<char>(in), {});
}

format::Bytes MakeImage(std::uint16_t record_length, std::uint32_t seed) {
  std::mt19937 random(seed);
  format::Bytes image;
  // About one run in three repeats a single letter 1 to 120 times. The final run is cut so the
  // image is exactly record_length bytes.
  while (image.size() < record_length) {
    const char c = static_cast<char>('A' + random() % 26);
    const std::size_t run = random() % 3 == 0 ? 1 + random() % 120 : 1;
    image.insert(image.end(), run, static_cast<std::uint8_t>(c));
  }
  image.resize(record_length);
  return image;
}

// One field spans the whole record. Each record's image comes from seed * 7919 + i, so records
// differ but the same arguments rebuild the same table. Any failure throws.
TableFile BuildTextTable(std::uint16_t record_length, int records, std::uint32_t seed,
                         const std::string& password) {
  format::TableDefinition def;
  def.record_length = record_length;
  format::FieldDef f;
  f.type = 18;
  f.name = "T:TEXT";
  f.size = record_length;
  f.element_size = record_length;
  f.picture = "@s" + std::to_string(record_length);
  def.fields.push_back(f);
  format::BulkOptions options;
  // An empty password leaves the options without one.
  if (!password.empty()) options.password = password;
  format::BulkBuilder b(options);
  TableFile out;
  if (!format::Ok(b.AddTable("T", def, false, format::DefaultCollation(), &out.table)))
    throw std::runtime_error("AddTable");
  for (int i = 0; i < records; ++i) {
    std::uint32_t rec = 0;
    if (!format::Ok(b.AddRecord(out.table, MakeImage(record_length, seed * 7919 + i), {}, &rec)))
      throw std::runtime_error("AddRecord");
    out.records.push_back(rec);
  }
  if (!format::Ok(b.Finish(&out.image))) throw std::runtime_error("Finish");
  return out;
}

Session::Session(const std::string& path, bool writable, read::ShareClass share, const std::string& password) {
  // A writable session creates the file if it is missing; a read-only session needs the file to
  // exist.
  const int fd = ::open(path.c_str(), (writable ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("open " + path);
  std::optional<format::OwnerKey> key;
  if (!password.empty()) key = format::MakeOwnerKey(password);
  ctx_ = std::make_unique<read::FileContext>(path, fd, writable, key, share);
  WriteStateOf(*ctx_);  // the locks are in force from the first operation, as the whole engine attaches them when it opens a file
}

EntryMap ReadAllEntries(const std::string& path, const std::string& password) {
  Session s(path, false, read::ShareClass::kExclusive, password);
  EntryMap out;
  format::Bytes key;
  format::Entry e;
  if (s.ctx().ValidateHeader() != 0) throw std::runtime_error("not a table file");
  // FindNext starts after the last key found, beginning with an empty key, so each pass yields the
  // next entry in key order.
  while (s.ctx().FindNext(key, &e)) {
    key.assign(e.key().begin(), e.key().end());
    out[key] = e;
  }
  s.ctx().EndOperation();
  return out;
}

namespace {

// Walks the tree depth first. It records each page number in seen, each problem in problems, and
// grows shape as it goes.
struct Walker {
  read::FileContext& ctx;
  std::vector<std::string>* problems;
  std::set<std::uint32_t> seen;
  TreeShape* shape;

  void Problem(const std::string& p) {
    // At most 20 problems are kept, so a badly damaged file still yields a short list.
    if (problems->size() < 20) problems->push_back(p);
  }

  // Returns the page's first key (for the separator check).
  format::Bytes Walk(std::uint32_t n, int expected_level, const format::Bytes* low, const format::Bytes* high) {
    // A page reached a second time is reported but still walked.
    if (!seen.insert(n).second) Problem("page " + std::to_string(n) + " reached twice");
    read::CachedPage* page = ctx.AccessPage(n);
    const int level = page->level;
    // The entries are copied because the recursive calls below access other pages, and this page's
    // cached copy may be dropped.
    const std::vector<format::Entry> entries = page->entries;  // the page may leave the cache below
    // The root is passed -1, so its level is not checked.
    if (expected_level >= 0 && level != expected_level) Problem("page " + std::to_string(n) + ": wrong level");
    if (entries.empty()) {
      Problem("page " + std::to_string(n) + ": empty");
      return {};
    }
    if (format::SizeEstimate(entries, static_cast<std::uint8_t>(level)) != page->size_estimate)
      Problem("page " + std::to_string(n) + ": estimate");
    // A page with a single entry may exceed the limits, since it cannot be split.
    if (format::NeedsSplit(page->size_estimate, entries.size()) && entries.size() > 1)
      Problem("page " + std::to_string(n) + ": over the split limits");
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const format::Bytes k(entries[i].key().begin(), entries[i].key().end());
      if (i > 0 && format::CompareKeys(entries[i - 1].key(), entries[i].key()) >= 0)
        Problem("page " + std::to_string(n) + ": out of order");
      // Every key must lie in [low, high): at or above its separator and below the next separator.
      if (low && format::CompareKeys(k, *low) < 0) Problem("page " + std::to_string(n) + ": below its separator");
      if (high && format::CompareKeys(k, *high) >= 0) Problem("page " + std::to_string(n) + ": reaches the next separator");
    }
    shape->levels = std::max(shape->levels, level + 1);
    ++shape->pages;
    if (level > 0) {
      for (std::size_t i = 0; i < entries.size(); ++i) {
        const format::Bytes k(entries[i].key().begin(), entries[i].key().end());
        if (!entries[i].data().empty()) Problem("index entry with data");
        format::Bytes next;
        const bool has_next = i + 1 < entries.size();
        if (has_next) next.assign(entries[i + 1].key().begin(), entries[i + 1].key().end());
        // Each child's range runs from its separator to the next separator, or to the parent's own
        // upper bound for the last child.
        const format::Bytes first = Walk(entries[i].child, level - 1, &k, has_next ? &next : high);
        if (first != k) Problem("separator differs from its child's first key in page " + std::to_string(n));
      }
    }
    return format::Bytes(entries.front().key().begin(), entries.front().key().end());
  }
};

}  // namespace

TreeShape ShapeOf(const std::string& path) {
  std::vector<std::string> problems;
  TreeShape shape;
  Session s(path, false);
  if (s.ctx().ValidateHeader() != 0) throw std::runtime_error("not a table file");
  const format::FileHeader h = s.ctx().header();
  shape.root = h.root_page;
  if (!h.HasRoot()) return shape;
  Walker w{s.ctx(), &problems, {}, &shape};
  w.Walk(h.root_page, -1, nullptr, nullptr);
  for (int k = 1; k <= format::kMaxUnits; ++k)
    if (h.block_end[k] > h.block_start[k]) shape.block_pages[k] = (h.block_end[k] - h.block_start[k]) / k;
  return shape;
}

std::vector<std::string> TreeProblems(const std::string& path) {
  std::vector<std::string> problems;
  try {
    Session s(path, false);
    if (s.ctx().ValidateHeader() != 0) return {"not a table file"};
    const format::FileHeader h = s.ctx().header();
    // A pending journal is reported, but the walk still goes on.
    if (h.JournalPending()) problems.push_back("journal pending");
    // Returning here, or on a bad header, skips the engine's file check below.
    if (!h.HasRoot()) return problems;
    TreeShape shape;
    Walker w{s.ctx(), &problems, {}, &shape};
    w.Walk(h.root_page, -1, nullptr, nullptr);
    // Dense blocks: every slot of every block holds a page of the tree.
    std::size_t slots = 0;
    for (int k = 1; k <= format::kMaxUnits; ++k) {
      // Slots step by k units, and each one must be a page the walk reached.
      for (std::uint32_t n = h.block_start[k]; n < h.block_end[k]; n += k) {
        ++slots;
        if (!w.seen.count(n)) problems.push_back("slot " + std::to_string(n) + " of block " + std::to_string(k) + " unused");
      }
      // Packed: no gap of k units below a block of more than one page.
      if (k > 1 && (h.block_end[k] - h.block_start[k]) / k > 1 && h.block_start[k] - h.block_end[k - 1] >= static_cast<std::uint32_t>(k))
        problems.push_back("gap below block " + std::to_string(k));
    }
    // All slots were seen, so a walk larger than the slot count means it met pages outside the
    // blocks.
    if (slots != w.seen.size()) problems.push_back("pages outside the blocks");
  } catch (const format::CorruptionError& e) {
    problems.push_back("damage code " + std::to_string(static_cast<int>(e.code())));
  }
  read::CheckReport report;
  if (entry::CheckFile(path, "", &report) != 0) problems.push_back("check could not open the file");
  for (const auto& p : report.problems) problems.push_back("check: " + p);
  return problems;
}

format::CounterValue Counter(const std::string& path, std::uint8_t k) {
  format::CounterValue v;
  const EntryMap entries = ReadAllEntries(path);
  auto it = entries.find(format::CounterKey(1, k));
  // When there is no counter entry for this key, the default value is returned.
  if (it == entries.end()) return v;
  std::uint8_t which = 0;
  // The counter kind written to which is not used.
  format::ParseCounter(it->second, &which, &v);
  return v;
}

bool Sound(const std::string& path) {
  read::CheckReport report;
  // Sound needs the check to run and its report to find nothing.
  return entry::CheckFile(path, "", &report) == 0 && report.ok();
}

// Builds a declared table without opening anything: the name path\!T with one field labelled
// T:TEXT of the given length.
read::FileObject DeclaredTextTable(const std::string& path, std::uint16_t length) {
  read::FileObject f;
  f.declared_name = path + "\\!T";
  read::FieldDecl d;
  d.type = 18;
  d.label = "T:TEXT";
  d.element_size = length;
  d.picture = "@s" + std::to_string(length);
  f.fields.push_back(d);
  return f;
}

}  // namespace engine::write::testing
