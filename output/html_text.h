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
// A font family name written unquoted into a CSS rule: characters that could
// end the declaration or the rule are dropped.
std::string CssFontFamily(std::string_view face);
// Links that run script instead of opening a page.
bool IsScriptUrl(std::string_view url);

// Trailing blanks removed.
std::string ClipText(std::string_view text);
bool IsBlankText(std::string_view text);

}  // namespace output
