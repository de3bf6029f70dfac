/*
 * Escaping and small text helpers for the HTML export: HTML character references, URL path
 * encoding, JavaScript string escaping, CSS font-family values, a check for script-running link
 * schemes, and removal of trailing blanks. Each works byte by byte on the text as given, with no
 * knowledge of its character encoding.
 */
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
      // Angle brackets and & become \x escapes so text like "</script>" cannot end the surrounding
      // script element. Control bytes become \xNN, e.g. a newline gives \x0A; bytes from 0x80 up
      // pass unchanged.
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

namespace {

// Only text is lower-cased, so word must already be given in lower case.
bool ContainsNoCase(std::string_view text, std::string_view word) {
  if (word.size() > text.size()) return false;
  for (size_t i = 0; i + word.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < word.size() &&
           std::tolower(static_cast<unsigned char>(text[i + k])) == static_cast<unsigned char>(word[k]))
      ++k;
    if (k == word.size()) return true;
  }
  return false;
}

}  // namespace

std::string CssGenericFamily(std::string_view face) {
  for (const char* mono : {"courier", "mono", "consol", "lucida console", "fixedsys", "terminal"})
    if (ContainsNoCase(face, mono)) return "monospace";
  // A name containing "sans" never counts as serif, so "XYZ Sans Serif" stays sans-serif.
  // Monospace names are checked before both.
  if (!ContainsNoCase(face, "sans")) {
    for (const char* serif : {"times", "georgia", "garamond", "palatino", "book antiqua", "bookman", "cambria",
                              "century schoolbook", "serif"})
      if (ContainsNoCase(face, serif)) return "serif";
  }
  return "sans-serif";
}

std::string CssFontFamily(std::string_view face) {
  std::string name;
  for (char ch : ClipText(face)) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) continue;
    if (c == '"' || c == '\\' || c >= 0x80) {
      // A CSS escape: the code point in hex and a blank ending it (bytes
      // above 0x7F as their Latin-1 code points).
      char buf[8];
      // Example: a quote byte becomes "\22 " and byte 0xE9 becomes "\E9 ".
      std::snprintf(buf, sizeof buf, "\\%X ", c);
      name += buf;
    } else {
      name += ch;
    }
  }
  // A name made only of control characters or blanks declares nothing.
  if (name.find_first_not_of(' ') == std::string::npos) return {};
  return "\"" + name + "\", " + CssGenericFamily(face);
}

bool IsScriptUrl(std::string_view url) {
  // Browsers ignore leading blanks and control characters and any tabs or
  // line breaks inside the scheme.
  std::string scheme;
  for (char ch : url) {
    unsigned char c = static_cast<unsigned char>(ch);
    // Bytes up to 0x20 are skipped wherever they fall before the colon, so " java\tscript:x" reads
    // as the scheme "javascript".
    if (c <= 0x20) continue;
    if (ch == ':') break;
    scheme += static_cast<char>(std::tolower(c));
    // None of the three schemes has more than 10 letters, so a longer run cannot match and the
    // scan stops early.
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
