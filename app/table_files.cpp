/*
 * Builds one table's file. The constructor fetches the stored definition for the TableId and adds
 * it as a table to a BulkBuilder. A failure is kept in `status_`, which Add and Write then return
 * without doing anything. The record buffer is sized from the table's layout; its fields are
 * cleared at construction and after every Add. Field and Set address that buffer by field name,
 * and Write turns the builder's finished image into a file on disk.
 */
#include "app/table_files.h"

#include <cstdio>

#include "engine/format/collation.h"
#include "engine/read/table_names.h"

namespace app {

TableFileBuilder::TableFileBuilder(TableId id)
    : id_(id), record_(OrderTable(id).layout.RecordSize(), 0),
      builder_(std::make_unique<engine::format::BulkBuilder>()) {
  engine::format::TableDefinition def;
  status_ = StoredDefinition(id, &def);
  if (status_ == 0) {
    status_ = engine::format::ToInt(builder_->AddTable(engine::read::kDefaultTable, def, false,
                                                       engine::format::DefaultCollation(), &table_));
  }
  const platform::RecordLayout& layout = OrderTable(id_).layout;
  for (int i = 0; i < layout.FieldCount(); ++i) layout.RefAt(record_.data(), i).Clear();
}

platform::VarRef TableFileBuilder::Field(std::string_view name) {
  const platform::RecordLayout& layout = OrderTable(id_).layout;
  const int i = layout.Find(name);
  return i < 0 ? platform::VarRef{} : layout.RefAt(record_.data(), i);
}

bool TableFileBuilder::Set(std::string_view name, std::string_view text) {
  const platform::VarRef f = Field(name);
  return f.IsBound() && f.SetText(text) == platform::kStoreOk;
}

int TableFileBuilder::Add() {
  if (status_ != 0) return status_;
  std::uint32_t number = 0;
  // The builder's record number is discarded; only successful adds are counted.
  const int r = engine::format::ToInt(builder_->AddRecord(table_, record_, {}, &number));
  if (r == 0) ++records_;
  const platform::RecordLayout& layout = OrderTable(id_).layout;
  // Fields are cleared even when the add failed, so a failed record is not carried into the next
  // one.
  for (int i = 0; i < layout.FieldCount(); ++i) layout.RefAt(record_.data(), i).Clear();
  return r;
}

int TableFileBuilder::Write(const std::string& path) {
  if (status_ != 0) return status_;
  engine::format::Bytes image;
  if (const int r = engine::format::ToInt(builder_->Finish(&image))) return r;
  // Returns -1 when the file cannot be opened, when fewer bytes than the image holds are written,
  // or when closing fails.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return -1;
  const bool ok = std::fwrite(image.data(), 1, image.size(), f) == image.size();
  return (std::fclose(f) == 0 && ok) ? 0 : -1;
}

int TableFileBuilder::WriteInto(const std::string& data_dir) {
  return Write(DeclaredName(data_dir, id_) + ".RVK");
}

}  // namespace app
