// Reads a layout resource from its declarative text form.
//
// The text is line oriented; "!" starts a comment. Shape:
//
//   RESOURCE 'FNREP001_RSC' KEY 'FNReport$FNRep001'
//   WINDOW 'P1$PROGRESSWINDOW' TITLE('Progress...') AT(0,0,142,54) CENTER DOUBLE COLOR(C0C0C0) TIMER(1)
//     PROGRESS ?PROGRESSTHERMOMETER #1 AT(17,6,110,8) RANGE(0,100)
//   END
//   REPORT 'P1$REPORT' AT(1000,2000,6500,7000) FONT('Verdana',9,REGULAR) PORTRAIT
//     DETAIL ?DETAIL #4 HEIGHT(656) TOGETHER
//       STRING ?CUST:NAME #8 AT(55,109,,) USE(CUST:NAME) PIC('s30') FONT('Verdana',9,BOLD) LEFT TRN
//     END
//   END
//
// Band kinds: HEADER, FOOTER, FORM (with AT) and DETAIL (with HEIGHT, and
// TOGETHER, WITHPRIOR(n), WITHNEXT(n)). Control kinds: STRING, LINE, BOX,
// PROGRESS, BUTTON. An empty width or height in AT means "auto". FONT parts
// may be left empty to take the report font's (FONT(,,BOLD)). Justification:
// LEFT, CENTER or RIGHT, each with an optional offset (RIGHT(50)). Colours
// are six hex digits RRGGBB.
#pragma once

#include <string>
#include <string_view>

#include "platform/print/layout.h"

namespace platform::print {

struct LayoutError {
  int line = 0;  // 1-based line of the text; 0 when not tied to a line
  std::string message;
};

// Result 0 on success; 1 with `error` filled on a malformed text (nothing is
// stored into `out` then).
int ParseLayout(std::string_view text, LayoutResource* out, LayoutError* error);

}  // namespace platform::print
