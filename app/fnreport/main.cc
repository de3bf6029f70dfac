// fnreport: the "Report of Orders by Customer". (This file is .cc so the
// app library, which takes every .cpp of app/, does not take a main.)
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "app/fnreport/fnreport_run.h"
#include "platform/ui/desktop.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  platform::FileDesktop desktop(platform::FileDesktop::DefaultPath());
  app::FnReportIo io;
  io.in = &std::cin;
  io.out = &std::cout;
  io.err = &std::cerr;
  io.interactive = isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
  io.key_fd = io.interactive ? STDIN_FILENO : -1;
  io.desktop = &desktop;
  return app::FnReportMain(args, io);
}
