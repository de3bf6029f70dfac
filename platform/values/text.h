#pragma once

#include <string>
#include <string_view>

namespace platform {

// Texts of fixed-length string fields are space padded; "clipped" means with
// trailing blanks removed. Comparisons of texts ignore trailing blanks.

std::string_view Clip(std::string_view text);

// True when every byte is a blank (an empty text is blank).
bool IsBlank(std::string_view text);

// Byte-wise comparison of the clipped texts (bytes as unsigned): <0, 0, >0.
int CompareClipped(std::string_view a, std::string_view b);

// Upper-casing changes only the ASCII letters a-z. Other bytes are left
// alone, so texts in any byte encoding (UTF-8 included) are never damaged.
char UpperChar(char c);
void UpperCaseInPlace(char* text, size_t length);
std::string UpperCase(std::string_view text);

// Case-insensitive equality of clipped texts (ASCII letters folded).
bool EqualNoCase(std::string_view a, std::string_view b);

// Copies `text` into a fixed field of `size` bytes: cut, or padded with blanks.
void CopyPadded(std::string_view text, char* field, size_t size);

}  // namespace platform
