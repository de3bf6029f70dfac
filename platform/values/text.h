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

// Texts are Windows-1252. Upper-casing is the collation's: the platform's
// current collation block maps every lower-case letter, accented ones
// included ("\xE9" to "\xC9"), to its upper-case form, as keys that ignore
// case fold them.
char UpperChar(char c);
void UpperCaseInPlace(char* text, size_t length);
std::string UpperCase(std::string_view text);

// Case-insensitive equality of clipped texts (letters upper-cased as above).
bool EqualNoCase(std::string_view a, std::string_view b);

// Copies `text` into a fixed field of `size` bytes: cut, or padded with blanks.
void CopyPadded(std::string_view text, char* field, size_t size);

}  // namespace platform
