/*
 * Pulls one key's value out of a tag(...) group by plain substring search.
 */
#include "output/attribute_reader.h"

namespace output {

std::string AttributeReader::Value(std::string_view c, std::string_view tag,
                                   std::string_view key) const {
  size_t a = c.find(tag);
  if (a == std::string_view::npos) return {};
  size_t b = c.find(')', a);
  if (b == std::string_view::npos) return {};
  size_t k = c.find(key, a);
  if (k == std::string_view::npos || k >= b) return {};
  size_t d = c.find('|', k);
  if (d != std::string_view::npos && d <= b) b = d;
  // Skips the key plus one character. For example, HTML(Hyperlink=a|X=b) with key Hyperlink yields
  // "a".
  size_t from = k + key.size() + 1;
  if (from >= b) return {};
  return std::string(c.substr(from, b - from));
}

}  // namespace output
