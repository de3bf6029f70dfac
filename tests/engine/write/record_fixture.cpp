/*
 * Declares a test table in a FileObject and runs every operation on it through the single
 * operation entry, with helpers that fill and read the 16-byte record buffer and the memo and blob
 * state. The constructor saves the engine's file-I/O factory and installs one that makes
 * non-syncing I/O. The destructor closes the table if it is still open and then restores the saved
 * factory, so ItemsTable lifetimes must nest for the original factory to come back. ReadInOrder
 * opens a separate TableReader and walks one key to collect rows.
 */
#include "tests/engine/write/record_fixture.h"

#include <cstring>

#include "engine/write/file_io.h"
#include "engine/entry/entry.h"
#include "engine/write/write_state.h"

namespace engine::write::testing {

using read::FileObject;

namespace {

// Writes without fdatasync: these tests check what the engine writes, not
// durability (the commit tests do that), and thousands of syncs would make
// them slow.
class NoSyncIo : public FileIo {
 public:
  explicit NoSyncIo(read::FileContext* c) : c_(c) {}
  // Each call wraps the context's descriptor as it is at that moment in a fresh PosixFileIo, so a
  // descriptor the context changes later is still followed.
  int WriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t n) override {
    PosixFileIo io(c_->fd());
    return io.WriteAt(offset, data, n);
  }
  long ReadAt(std::uint64_t offset, std::uint8_t* data, std::size_t n) override {
    PosixFileIo io(c_->fd());
    return io.ReadAt(offset, data, n);
  }
  // Reporting success without any sync is the whole difference from the normal I/O.
  int Flush() override { return 0; }

 private:
  read::FileContext* c_;
};

}  // namespace
using entry::Operation;
using read::OperationArgs;

ItemsTable::ItemsTable(const std::string& name, bool memos, bool optional_name) {
  previous_io_ = EngineFileIoFactory();
  // The lambda captures nothing; each NoSyncIo keeps only a raw pointer to its FileContext, so
  // that context has to outlive it.
  EngineFileIoFactory() = [](read::FileContext& c) { return std::make_unique<NoSyncIo>(&c); };
  file.declared_name = name;
  read::FieldDecl id;
  id.type = 6;
  id.offset = 0;
  id.label = "ITE:ID";
  id.element_size = 4;
  read::FieldDecl nm;
  nm.type = 18;
  nm.offset = 4;
  nm.label = "ITE:NAME";
  nm.element_size = 12;
  // The fields sit back to back, a 4-byte ID at offset 0 and a 12-byte NAME at offset 4, which
  // gives the 16-byte record assigned below.
  file.fields = {id, nm};
  if (memos) {
    read::MemoDecl notes;
    notes.label = "ITE:NOTES";
    notes.size = 600;
    read::MemoDecl photo;
    photo.label = "ITE:PHOTO";
    photo.blob = true;
    // The order is relied on: SetNotes and Notes use state->memos[0] and Photo uses memos[1].
    // SetPhoto addresses the blob with index 2.
    file.memos = {notes, photo};
  }
  read::KeyDecl k0;
  k0.label = "ITE:KEYID";
  k0.primary = true;
  // The components list NAME as 2 and ID as 1, matching the order of file.fields.
  k0.components = {1};
  read::KeyDecl k1;
  k1.label = "ITE:KEYNAME";
  k1.duplicates = true;
  k1.no_case = true;
  k1.optional = optional_name;
  k1.components = {2};
  file.keys = {k0, k1};
  file.record.assign(16, 0);
}

ItemsTable::~ItemsTable() {
  // Testing the open bit lets a test end with the table already closed or never opened. The
  // factory is restored only after the close, so the close still goes through NoSyncIo.
  if (file.state_flags & read::kStateOpen) Close();
  EngineFileIoFactory() = previous_io_;
}

int ItemsTable::Op(int code, std::int64_t number, int key) {
  OperationArgs args;
  args.number = number;
  args.key = key;
  // The result comes from file.errors.error, not from Operation's return value.
  Operation(code, file, args);
  return file.errors.error;
}

void ItemsTable::Set(std::int32_t id, const std::string& name) {
  // The resize keeps the writes in bounds even if the record was shortened elsewhere. A name
  // longer than 12 bytes is cut, and a shorter one is padded with spaces: "renamed" becomes 7
  // letters and 5 spaces.
  file.record.resize(16);
  std::memcpy(file.record.data(), &id, 4);
  std::memset(file.record.data() + 4, ' ', 12);
  std::memcpy(file.record.data() + 4, name.data(), std::min<std::size_t>(12, name.size()));
}

std::int32_t ItemsTable::Id() const {
  std::int32_t id = 0;
  std::memcpy(&id, file.record.data(), 4);
  return id;
}

// Trailing spaces are clipped, so a name that really ends in spaces does not round-trip.
std::string ItemsTable::Name() const {
  std::string s(file.record.begin() + 4, file.record.begin() + 16);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The whole buffer (600 bytes for NOTES) is blanked first, so a shorter text does not leave older
// text behind. This needs memos declared and file.state set up by an open.
void ItemsTable::SetNotes(const std::string& text) {
  auto& buffer = file.state->memos[0].buffer;
  std::fill(buffer.begin(), buffer.end(), ' ');
  std::memcpy(buffer.data(), text.data(), std::min(text.size(), buffer.size()));
}

std::string ItemsTable::Notes() const {
  const auto& buffer = file.state->memos[0].buffer;
  std::string s(buffer.begin(), buffer.end());
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// first 0 and last size-1 span the whole string; an empty string gives last -1.
int ItemsTable::SetPhoto(const std::string& bytes) {
  OperationArgs args;
  args.index = 2;
  args.first = 0;
  args.last = static_cast<std::int64_t>(bytes.size()) - 1;
  args.text = bytes;
  Operation(read::kOpBlobTake, file, args);
  return file.errors.error;
}

std::string ItemsTable::Photo() {
  const auto& blob = file.state->memos[1].blob;
  return std::string(blob.begin(), blob.end());
}

std::vector<Row> ReadInOrder(const std::string& name, int key, bool backwards) {
  entry::TableReader r;
  std::vector<Row> rows;
  // Opened read/write: a read-only shared handle cannot take the reader
  // byte's write lock at present (the lock call fails with EBADF and the
  // wait never ends), so the tests read through a read/write handle.
  if (r.Open(name, "", "", read::kAccessReadWrite | read::kDenyNone) != 0) return rows;
  r.SetOrder(key);
  // The walk starts at First or Last and stops at the first nonzero result from stepping.
  for (int e = backwards ? r.Last() : r.First(); e == 0; e = backwards ? r.Previous() : r.Next()) {
    std::int32_t id = 0;
    std::memcpy(&id, r.record().data(), 4);
    std::string s(r.record().begin() + 4, r.record().begin() + 16);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    rows.push_back(Row{r.record_number(), id, s});
  }
  return rows;
}

}  // namespace engine::write::testing
