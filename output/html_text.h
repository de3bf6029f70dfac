// Making texts safe for the places the HTML export writes them.
#pragma once

#include <string>
#include <string_view>

namespace output {

// Text content and attribute values: & < > " ' as character references.
std::string HtmlEscape(std::string_view text);
// A file path used as a relative URL: separators as "/", bytes with a URL
// meaning (space, #, ?, %, non-ASCII...) percent-encoded; not HTML-escaped.
std::string UrlPath(std::string_view path);
// Inside a quoted JavaScript string literal (either quote), also safe
// inside a <script> element.
std::string JsEscape(std::string_view text);
// The value of a CSS font-family declaration for a face name: the name as a
// quoted string (control characters dropped, quotes, backslashes and bytes
// above 0x7F escaped), then the generic family that looks most like it, so a
// reader without that font sees the same kind of letters. Empty for a blank
// name: there is no family to declare.
std::string CssFontFamily(std::string_view face);
// "monospace", "serif" or "sans-serif", by the face name.
std::string CssGenericFamily(std::string_view face);
// Links that run script instead of opening a page.
bool IsScriptUrl(std::string_view url);

// Trailing blanks removed.
std::string ClipText(std::string_view text);
bool IsBlankText(std::string_view text);

}  // namespace output
