// A style sheet checked by a CSS parser that knows the properties' grammar
// (Debian's python3-cssutils, run by the system's Python): every parse error
// and every declaration whose value its property does not take, one line
// each. A browser drops such declarations without a word.
#pragma once

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace output::testing {

struct CssCheck {
  bool ran = false;      // the parser could be run at all
  std::string problems;  // one line per problem; empty for a valid sheet
};

inline const char* kCssCheckScript = R"PY(
import logging, sys
try:
    import cssutils
except ImportError:
    print("python3-cssutils is not installed")
    sys.exit(3)
problems = []
class Collect(logging.Handler):
    def emit(self, record):
        problems.append(record.getMessage())
log = logging.getLogger("csscheck")
log.addHandler(Collect())
log.propagate = False
cssutils.log.setLog(log)
cssutils.log.setLevel(logging.WARNING)
with open(sys.argv[1], "rb") as f:
    sheet = cssutils.parseString(f.read().decode("latin-1"), validate=True)
for rule in sheet:
    if rule.type == rule.STYLE_RULE:
        for p in rule.style.getProperties(all=True):
            if not p.valid:
                problems.append("invalid %s { %s: %s }" % (rule.selectorText, p.name, p.value))
    elif rule.type != rule.COMMENT:
        problems.append("unexpected rule: " + rule.cssText)
for p in problems:
    print(p)
)PY";

inline CssCheck CheckCss(const std::string& css_path) {
  CssCheck result;
  char script[] = "/tmp/csscheck-XXXXXX.py";
  const int fd = mkstemps(script, 3);
  if (fd < 0) return result;
  close(fd);
  std::ofstream(script) << kCssCheckScript;
  const std::string command = "/usr/bin/python3 " + std::string(script) + " '" + css_path + "' 2>&1";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
    const int status = pclose(pipe);
    result.ran = status == 0;
  }
  std::remove(script);
  result.problems = out;
  return result;
}

}  // namespace output::testing
