#include "platform/files/postgres_schema.h"

#include <cctype>

namespace platform {
namespace {

std::string Lower(std::string_view s) {
  std::string out;
  for (char c : s) {
    const unsigned char u = static_cast<unsigned char>(c);
    out.push_back(std::isalnum(u) || c == '_' ? static_cast<char>(std::tolower(u)) : '_');
  }
  return out;
}

std::string_view WithoutPrefix(std::string_view name) {
  const size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

}  // namespace

bool IsServerLocation(std::string_view location) {
  location = Trim(location);
  if (location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0) return true;
  size_t i = 0;
  while (i < location.size() && (std::isalpha(static_cast<unsigned char>(location[i])) || location[i] == '_')) ++i;
  while (i < location.size() && location[i] == ' ') ++i;
  return i > 0 && i < location.size() && location[i] == '=';
}

std::string ServerDisplayName(std::string_view location) {
  location = Trim(location);
  if (location.find("://") != std::string_view::npos) {
    // postgresql://user:secret@host/db?password=secret -> postgresql://user@host/db
    std::string out(location);
    const size_t scheme = out.find("://") + 3;
    const size_t at = out.find('@', scheme);
    const size_t slash = out.find('/', scheme);
    if (at != std::string::npos && (slash == std::string::npos || at < slash)) {
      const size_t colon = out.find(':', scheme);
      if (colon != std::string::npos && colon < at) out.erase(colon, at - colon);
    }
    for (size_t p = out.find("password="); p != std::string::npos; p = out.find("password=")) {
      if (p == 0 || (out[p - 1] != '?' && out[p - 1] != '&')) break;
      const size_t end = out.find('&', p);
      out.erase(p - 1, end == std::string::npos ? std::string::npos : end - p + 1);
      if (out[p - 1] == '&') out[p - 1] = '?';
    }
    return out;
  }
  // Keyword form: everything but the password.
  std::string out;
  size_t i = 0;
  while (i < location.size()) {
    while (i < location.size() && location[i] == ' ') ++i;
    size_t end = i;
    bool quoted = false;
    while (end < location.size() && (quoted || location[end] != ' ')) {
      if (location[end] == '\'') quoted = !quoted;
      ++end;
    }
    const std::string_view item = location.substr(i, end - i);
    if (!item.empty() && item.rfind("password", 0) != 0) out += (out.empty() ? "" : " ") + std::string(item);
    i = end;
  }
  return out;
}

std::string ServerTableName(std::string_view table) { return Lower(Trim(table)); }

std::string ServerColumnName(std::string_view field) { return Lower(Trim(WithoutPrefix(field))); }

std::string ServerKeyColumnName(std::string_view field, bool no_case) {
  return ServerColumnName(field) + (no_case ? "__ci" : "__cs");
}

std::string ServerIndexName(std::string_view table, std::string_view key) {
  return ServerTableName(table) + "_" + ServerColumnName(key);
}

std::string QuoteIdentifier(std::string_view name) {
  std::string q = "\"";
  for (char c : name) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

}  // namespace platform
