// rvk: the table-file shell.
//   rvk tables FILE
//   rvk schema FILE[\!TABLE]
//   rvk dump FILE[\!TABLE] [--key NAME] [--format csv|json] [--password P]
//   rvk check FILE [--password P]
//   rvk info FILE
//   rvk build FILE[\!TABLE] [--key NAME]
//   rvk export FILE DIR
#include <iostream>
#include <string>
#include <vector>

#include "tools/rvk/commands.h"
#include "tools/rvk/write_commands.h"

namespace {

constexpr const char* kUsage =
    "usage: rvk tables FILE [--password P]\n"
    "       rvk schema FILE[\\!TABLE] [--password P]\n"
    "       rvk dump FILE[\\!TABLE] [--key NAME] [--format csv|json] [--password P]\n"
    "       rvk check FILE [--password P]\n"
    "       rvk info FILE [--password P]\n"
    "       rvk build FILE[\\!TABLE] [--key NAME] [--password P]\n"
    "       rvk export FILE DIR [--password P]\n";

int Usage(const std::string& problem) {
  if (!problem.empty()) std::cerr << "rvk: " << problem << "\n";
  std::cerr << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h") return args.empty() ? Usage("") : (std::cout << kUsage, 0);
  const std::string command = args[0];
  rvk::Options o;
  std::vector<std::string> positional;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](const char* flag) -> const std::string* {
      if (i + 1 >= args.size()) return nullptr;
      (void)flag;
      return &args[++i];
    };
    if (a == "--password" || a == "--key" || a == "--format") {
      const std::string* v = value(a.c_str());
      if (v == nullptr) return Usage(a + " needs a value");
      if (a == "--password") o.password = *v;
      else if (a == "--key") o.key = *v;
      else o.format = *v;
    } else if (a.rfind("--", 0) == 0) {
      return Usage("unknown option " + a);
    } else {
      positional.push_back(a);
    }
  }
  if (o.format != "csv" && o.format != "json") return Usage("--format must be csv or json");
  if (command == "export") {
    if (positional.size() != 2) return Usage("export needs FILE and DIR");
    return rvk::Export(positional[0], positional[1], o, std::cout, std::cerr);
  }
  if (positional.size() != 1) return Usage(positional.empty() ? "FILE is missing" : "too many arguments");
  const std::string& file = positional[0];
  if (command == "tables") return rvk::Tables(file, o, std::cout, std::cerr);
  if (command == "schema") return rvk::Schema(file, o, std::cout, std::cerr);
  if (command == "dump") return rvk::Dump(file, o, std::cout, std::cerr);
  if (command == "check") return rvk::Check(file, o, std::cout, std::cerr);
  if (command == "info") return rvk::Info(file, o, std::cout, std::cerr);
  if (command == "build") return rvk::Build(file, o, std::cout, std::cerr);
  return Usage("unknown command " + command);
}
