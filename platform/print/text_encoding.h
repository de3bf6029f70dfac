// Report texts are single-byte Windows-1252, as page metafiles store them.
#pragma once

#include <string>
#include <string_view>

namespace platform::print {

// The Unicode code point of one Windows-1252 byte (undefined bytes map to
// U+FFFD).
char32_t Cp1252ToCodePoint(unsigned char byte);

// Converts a Windows-1252 text to UTF-8.
std::string Cp1252ToUtf8(std::string_view text);

}  // namespace platform::print
