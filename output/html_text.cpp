#include "output/html_text.h"

#include <cctype>
#include <cstdio>

namespace output {

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string UrlPath(std::string_view path) {
  std::string out;
  for (char ch : path) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == '\\') {
      out += '/';
    } else if (std::isalnum(c) || std::string_view("-._~/!$&'()*+,;=:@").find(ch) !=
                                      std::string_view::npos) {
      out += ch;
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

std::string JsEscape(std::string_view text) {
  std::string out;
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\'': out += "\\'"; break;
      case '<': out += "\\x3C"; break;
      case '>': out += "\\x3E"; break;
      case '&': out += "\\x26"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02X", c);
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  return out;
}

std::string CssFontFamily(std::string_view face) {
  std::string out;
  for (char ch : face) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || std::string_view(";{}<>\"'\\").find(ch) != std::string_view::npos) continue;
    out += ch;
  }
  return ClipText(out);
}

bool IsScriptUrl(std::string_view url) {
  // Browsers ignore leading blanks and control characters and any tabs or
  // line breaks inside the scheme.
  std::string scheme;
  for (char ch : url) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c <= 0x20) continue;
    if (ch == ':') break;
    scheme += static_cast<char>(std::tolower(c));
    if (scheme.size() > 16) return false;
  }
  return scheme == "javascript" || scheme == "vbscript" || scheme == "data";
}

std::string ClipText(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

bool IsBlankText(std::string_view text) { return text.find_first_not_of(' ') == text.npos; }

}  // namespace output
