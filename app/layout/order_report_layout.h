// The order report's layout resource: the progress window and the report
// bands, kept as a declarative text compiled into the program.
#pragma once

#include <string_view>

#include "platform/print/layout.h"
#include "platform/print/layout_parser.h"

namespace app {

inline constexpr const char* kLayoutResourceName = "FNREP001_RSC";
inline constexpr const char* kLayoutResourceKey = "FNReport$FNRep001";
inline constexpr const char* kProgressWindowName = "P1$PROGRESSWINDOW";
inline constexpr const char* kReportName = "P1$REPORT";

// The resource text as compiled in.
std::string_view OrderReportLayoutText();

// Parses the resource into `out`. Result 0, or 1 with `error` filled (the
// text is part of the program, so tests guard against that).
int LoadOrderReportLayout(platform::print::LayoutResource* out,
                          platform::print::LayoutError* error = nullptr);

}  // namespace app
