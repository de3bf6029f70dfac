#include "app/fnreport/flag_dialogs.h"

#include <strings.h>

namespace app {

bool FlagDialogs::SaveFile(const platform::FileRequest& request, std::string* chosen) {
  if (save_file_) {
    *chosen = *save_file_;
    return true;
  }
  return person_->SaveFile(request, chosen);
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
