#include "tools/rvk/write_commands.h"

#include <sys/stat.h>

#include <fstream>
#include <ostream>
#include <vector>

#include "engine/read/codes.h"
#include "engine/read/operation_entry.h"
#include "engine/read/table_reader.h"
#include "engine/write/record_install.h"

namespace rvk {

using engine::read::TableReader;

namespace {

int Fail(std::ostream& err, const std::string& name, const std::string& problem) {
  err << "rvk: " << name << ": " << problem << "\n";
  return 1;
}

}  // namespace

int Build(const std::string& name, const Options& o, std::ostream& out, std::ostream& err) {
  engine::write::InstallRecordWriting();
  TableReader reader;
  // Read/write, deny write: a build needs the table to itself.
  if (int e = reader.Open(name, o.password, "", engine::read::kAccessReadWrite | engine::read::kDenyWrite); e != 0)
    return Fail(err, name, "cannot open the table for building (error " + std::to_string(e) + ")");
  engine::read::OperationArgs args;
  int code = engine::read::kOpBuildFile;
  if (!o.key.empty()) {
    args.key = reader.FindKey(o.key);
    if (args.key < 0) return Fail(err, name, "no key " + o.key);
    code = engine::read::kOpBuildKey;
  }
  engine::read::Operation(code, reader.file(), args);
  const int e = reader.error();
  if (e == engine::read::kErrDuplicateKey)
    return Fail(err, name, "duplicate key values: the key holds the other records and stays incomplete");
  if (e != 0) return Fail(err, name, "build failed (error " + std::to_string(e) + ")");
  out << "built " << (o.key.empty() ? "every key" : "key " + o.key) << " of " << name << "\n";
  return 0;
}

int Export(const std::string& file, const std::string& dir, const Options& o, std::ostream& out, std::ostream& err) {
  std::vector<std::string> names;
  engine::read::ErrorState errors;
  if (int e = TableReader::ListTables(file, o.password, &names, &errors); e != 0)
    return Fail(err, file, "cannot list the tables (error " + std::to_string(e) + ")");
  ::mkdir(dir.c_str(), 0755);
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return Fail(err, dir, "not a directory");
  int result = 0;
  for (const std::string& table : names) {
    const std::string path = dir + "/" + table + ".csv";
    std::ofstream csv(path, std::ios::binary | std::ios::trunc);
    if (!csv) {
      result = Fail(err, path, "cannot be written");
      continue;
    }
    Options dump = o;
    dump.format = "csv";
    if (Dump(file + "\\!" + table, dump, csv, err) != 0) result = 1;
    csv.close();
    if (!csv) result = Fail(err, path, "write failed");
    else out << path << "\n";
  }
  return result;
}

}  // namespace rvk
