/*
 * Checks one `rvk send` driver command, written as NAME or NAME=VALUE, before it is sent. The name
 * is trimmed of spaces and tabs and matched without regard to case, and each known name has its
 * own rule for the value. A known name given without "=" always passes. On refusal it returns
 * false and writes a one-line message into `problem`.
 */
#include "tools/rvk/send_check.h"

#include <strings.h>

#include <cerrno>
#include <cstdlib>

namespace rvk {
namespace {

// Drops leading and trailing spaces and tabs. An empty or all-blank string gives an empty string,
// so " FLAGS " becomes "FLAGS".
std::string Trimmed(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

bool SameName(const std::string& a, const char* b) { return ::strcasecmp(a.c_str(), b) == 0; }

// A whole number in decimal from `low` to `high`, nothing else.
bool WholeNumberIn(const std::string& text, long long low, long long high) {
  // The character filter turns away blanks, hex and decimal points before parsing. strtoll must
  // then use up the whole text, so "1-2" stops at '-' and fails. errno is reset here so that an
  // overflow (ERANGE) can be noticed afterwards.
  if (text.empty() || text.find_first_not_of("+-0123456789") != std::string::npos) return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  return errno == 0 && end != nullptr && *end == '\0' && v >= low && v <= high;
}

}  // namespace

bool CheckSendCommand(const std::string& command, std::string* problem) {
  // Without an '=', substr(0, npos) takes the whole command as the name.
  const size_t eq = command.find('=');
  const std::string name = Trimmed(command.substr(0, eq));
  const bool assigns = eq != std::string::npos;
  // "PNM=" gives an empty value. FLAGS and READLEASE refuse that, because WholeNumberIn fails on
  // empty text.
  const std::string value = assigns ? Trimmed(command.substr(eq + 1)) : std::string();
  if (SameName(name, "FLAGS")) {
    // The flags are one 32-bit word: read back signed, given either way.
    if (assigns && !WholeNumberIn(value, -2147483648LL, 4294967295LL)) {
      *problem = "FLAGS takes a whole number from -2147483648 to 4294967295, not \"" + value + "\"";
      return false;
    }
    return true;
  }
  if (SameName(name, "DecimalCheck") || SameName(name, "FULLBUILD")) {
    if (assigns && !SameName(value, "ON") && !SameName(value, "OFF")) {
      *problem = name + " takes ON or OFF, not \"" + value + "\"";
      return false;
    }
    return true;
  }
  if (SameName(name, "READLEASE")) {
    if (assigns && !WholeNumberIn(value, 0, 1000)) {
      *problem = "READLEASE takes a whole number of milliseconds from 0 to 1000, not \"" + value + "\"";
      return false;
    }
    return true;
  }
  // These names take any value, including an empty one.
  if (SameName(name, "PNM") || SameName(name, "PNMQ") || SameName(name, "TCF") || SameName(name, "REGISTER") ||
      SameName(name, "IMPORTFILE"))
    return true;
  *problem = "unknown driver command \"" + name + "\" (DecimalCheck, FULLBUILD, FLAGS, PNM, PNMQ, READLEASE, TCF)";
  return false;
}

}  // namespace rvk
