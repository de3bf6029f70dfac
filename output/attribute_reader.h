// Reads extended attributes from a control's comment string, e.g.
// HTML(Hyperlink=page2.htm|HyperTarget=_blank).
#pragma once

#include <string>
#include <string_view>

namespace output {

class AttributeReader {
 public:
  // The value of key inside the first tag(...) group of the comment, up to
  // the next "|" or ")"; empty when the tag or key is absent. Case-sensitive;
  // the character after the key (normally "=") is skipped.
  std::string Value(std::string_view comment, std::string_view tag, std::string_view key) const;
};

}  // namespace output
