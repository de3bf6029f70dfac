#include "app/fnreport/flag_dialogs.h"

#include <strings.h>

#include <filesystem>
#include <system_error>

namespace app {

bool FlagDialogs::SaveFile(const platform::FileRequest& request, std::string* chosen) {
  if (save_file_) {
    *chosen = *save_file_;
  } else if (!person_->SaveFile(request, chosen)) {
    return false;
  }
  // A file dialog only offers directories that exist; a typed path gets its
  // directory made here, and the writer reports it if that failed.
  const std::filesystem::path parent = std::filesystem::path(*chosen).parent_path();
  std::error_code ec;
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  return true;
}

bool FlagDialogs::Choose(const platform::ChoiceRequest& request, int* chosen) {
  if (choice_) {
    for (size_t i = 0; i < request.items.size(); ++i) {
      if (strcasecmp(request.items[i].text.c_str(), choice_->c_str()) == 0) {
        *chosen = static_cast<int>(i) + 1;
        return true;
      }
    }
  }
  return person_->Choose(request, chosen);
}

}  // namespace app
