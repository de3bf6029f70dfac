// The driver's choose-file entry: lets the user pick a table file (and, in
// a file of several tables, one table) through dialogs the caller supplies.
// The engine does not depend on any window system: the platform passes its
// open-file and list dialogs in as functions.
#pragma once

#include <functional>
#include <string>

#include "engine/read/file_object.h"
#include "engine/read/write_side.h"

namespace engine::read {

struct FileDialogRequest {
  std::string title = "Open Ravelock File";
  std::string filter = "Ravelock Files (*.rvk)|*.RVK|All Files (*.*)|*.*";
  std::string default_extension = "RVK";
  std::string initial_name;
  bool with_password = true;  // the dialog offers a field for the owner password
};

struct FileDialogAnswer {
  std::string name;
  std::string password;  // only spaces = none
};

struct TableListRequest {
  std::string title = "Select Ravelock Table";
  std::string prompt = "Table &Name";
  std::string names;  // separated by "|"
};

struct ChooseFileDialogs {
  // false when the user cancelled.
  std::function<bool(const FileDialogRequest&, FileDialogAnswer*)> select_file;
  std::function<bool(const TableListRequest&, std::string* chosen)> select_table;
};

// Returns 0 and publishes the chosen name (file.name, and the declared
// name), or an error: 37 when the table is open, 2/3/5/36 from the checking
// open, or 2 when the user cancelled. A table state made here is joined to
// `side`.
int ChooseFile(const WriteSide& side, FileObject& file, const ChooseFileDialogs& dialogs);

}  // namespace engine::read
