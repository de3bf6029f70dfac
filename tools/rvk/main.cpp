// rvk: the table-file shell.
//   rvk tables FILE
//   rvk schema FILE[\!TABLE]
//   rvk dump FILE[\!TABLE] [--key NAME] [--format csv|json] [--password P]
//   rvk check FILE [--password P]
//   rvk info FILE
//   rvk build FILE[\!TABLE] [--key NAME] [--progress | --no-progress]
//   rvk export FILE DIR
//   rvk send FILE[\!TABLE] COMMAND
//   rvk import FILE[\!TABLE] DATA.csv [--schema SCHEMA.json]
//   rvk copy FILE[\!TABLE]|DIR CONNECTION [--table NAME] [--replace]
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "tools/rvk/commands.h"
#include "tools/rvk/copy_commands.h"
#include "tools/rvk/import_commands.h"
#include "tools/rvk/write_commands.h"

namespace {

// Printed on stderr after every usage error, and on stdout with kHelp for --help.
constexpr const char* kUsage =
    "usage: rvk tables FILE [--password P]\n"
    "       rvk schema FILE[\\!TABLE] [--password P]\n"
    "       rvk dump FILE[\\!TABLE] [--key NAME] [--format csv|json] [--password P]\n"
    "       rvk check FILE [--password P]\n"
    "       rvk info FILE [--password P]\n"
    "       rvk build FILE[\\!TABLE] [--key NAME] [--progress | --no-progress] [--password P]\n"
    "       rvk export FILE DIR [--password P]\n"
    "       rvk send FILE[\\!TABLE] COMMAND [--password P]\n"
    "       rvk import FILE[\\!TABLE] DATA.csv [--schema SCHEMA.json] [--password P]\n"
    "       rvk copy FILE[\\!TABLE]|DIR CONNECTION [--table NAME] [--replace] [--password P]\n";

// What --help adds: the commands that write, and the schema format.
constexpr const char* kHelp =
    "\n"
    "build shows its progress on a terminal (--progress: always, --no-progress:\n"
    "  never); Ctrl-C stops it, leaving the keys not yet built incomplete.\n"
    "send runs one driver command (DecimalCheck, FULLBUILD, FLAGS, PNM, PNMQ,\n"
    "  READLEASE, TCF, e.g. \"FLAGS=12\" or \"PNM=\") on the table and prints its\n"
    "  answer. READLEASE is how many milliseconds a reading process may keep its\n"
    "  reader lock between reads inside a batch (default 5, 0 = off).\n"
    "import stores the rows of a CSV file (as dump writes it: RFC 4180 quoting,\n"
    "  decimals with their places) in the table. The header line names the\n"
    "  fields; fields not named stay empty. A bad row is reported with its line\n"
    "  number and nothing of it is stored; the exit status is 1 when any row was\n"
    "  bad. A missing table is created from --schema, a JSON file:\n"
    "    {\"fields\": [{\"name\": \"ITE:ID\", \"type\": \"LONG\"},\n"
    "                {\"name\": \"ITE:NAME\", \"type\": \"STRING\", \"size\": 20},\n"
    "                {\"name\": \"ITE:PRICE\", \"type\": \"DECIMAL\", \"digits\": 9, \"places\": 2}],\n"
    "     \"keys\": [{\"name\": \"ITE:KEYID\", \"fields\": [\"ITE:ID\"], \"primary\": true},\n"
    "              {\"name\": \"ITE:KEYNAME\", \"fields\": [\"ITE:NAME\", \"-ITE:ID\"],\n"
    "               \"duplicates\": true, \"nocase\": true, \"optional\": false}]}\n"
    "  Types: BYTE SHORT USHORT LONG ULONG DATE TIME SREAL REAL; STRING CSTRING\n"
    "  PSTRING with \"size\" (bytes); DECIMAL PDECIMAL with \"digits\" (1-31) and\n"
    "  \"places\". Fields follow one another in the order given; a key component\n"
    "  with a leading \"-\" is descending; key attributes default to false.\n"
    "copy puts a table (or every table file of a folder DIR) on a PostgreSQL\n"
    "  server: CONNECTION is a libpq URI (postgresql://user@host:5432/db) or\n"
    "  keyword string (\"host=... dbname=...\"); the password comes from\n"
    "  PGPASSWORD or ~/.pgpass. The table and an index per key are made, the\n"
    "  records copied and the table committed at once: a failure keeps nothing.\n"
    "  The server table is named after the table (or --table NAME); an existing\n"
    "  one is refused unless --replace. fnreport --data CONNECTION reads them.\n";

// Reports an argument problem with exit status 2, apart from the 1 that commands and FinishOutput
// use for failures.
int Usage(const std::string& problem) {
  if (!problem.empty()) std::cerr << "rvk: " << problem << "\n";
  std::cerr << kUsage;
  return 2;
}

}  // namespace

// Declared here because main calls it before its body appears below.
int Run(const std::vector<std::string>& args);

// Output that did not reach its file (a full disk, a closed pipe) fails the
// command: the last write, the flush and the close are all checked.
int FinishOutput(int result) {
  // Cleared so that a failure that sets no errno is reported without a stale reason.
  errno = 0;
  std::cout.flush();
  // cout's flush only hands its bytes on to the C stdout buffer, so fflush is needed to reach the
  // file, and ferror also catches a failure from any earlier write.
  const bool flushed = static_cast<bool>(std::cout) && std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
  // Saved now because fclose may overwrite errno.
  const int flush_errno = errno;
  // fclose can still report a failed write; nothing may be written to stdout after this.
  const bool closed = std::fclose(stdout) == 0;
  // A command that failed has told why already.
  if (result != 0 || (flushed && closed)) return result;
  // Reports the errno of the step that failed first: a flush that failed with ENOSPC is named even
  // if fclose later set another errno, and the reason is left off when errno is 0.
  const int e = !flushed ? flush_errno : errno;
  std::cerr << "rvk: standard output: write failed" << (e != 0 ? std::string(": ") + std::strerror(e) : "") << "\n";
  return 1;
}

// argv[0] is dropped, and a failed write can turn Run's 0 into 1.
int main(int argc, char** argv) { return FinishOutput(Run(std::vector<std::string>(argv + 1, argv + argc))); }

int Run(const std::vector<std::string>& args) {
  // No arguments gives the usage on stderr with status 2; --help or -h, recognised only as the
  // first argument, prints usage and kHelp on stdout with status 0.
  if (args.empty() || args[0] == "--help" || args[0] == "-h")
    return args.empty() ? Usage("") : (std::cout << kUsage << kHelp, 0);
  const std::string command = args[0];
  rvk::Options o;
  std::string schema;
  rvk::CopyOptions copy;
  std::vector<std::string> positional;
  // Options may come anywhere after the command, mixed with positional arguments; every flag is
  // accepted here, and only --table, --replace and --schema are later refused for commands they do
  // not belong to.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Consumes the next argument and advances i, so "--key --format" takes "--format" as the key's
    // value.
    auto value = [&](const char* flag) -> const std::string* {
      if (i + 1 >= args.size()) return nullptr;
      (void)flag;
      return &args[++i];
    };
    if (a == "--replace") {
      copy.replace = true;
    } else if (a == "--password" || a == "--key" || a == "--format" || a == "--schema" || a == "--table") {
      const std::string* v = value(a.c_str());
      // A value-taking flag given as the last argument is a usage error.
      if (v == nullptr) return Usage(a + " needs a value");
      if (a == "--password") o.password = *v;
      else if (a == "--key") o.key = *v;
      else if (a == "--schema") schema = *v;
      else if (a == "--table") copy.table = *v;
      else o.format = *v;
    } else if (a == "--progress" || a == "--no-progress") {
      // Without either flag, progress keeps whatever default Options gives it.
      o.progress = a == "--progress" ? 1 : 0;
    } else if (a.rfind("--", 0) == 0) {
      // Only arguments starting with "--" are options, so "-x" after the command becomes a
      // positional argument.
      return Usage("unknown option " + a);
    } else {
      positional.push_back(a);
    }
  }
  // Checked for every command, so "--format xml" is refused even on info.
  if (o.format != "csv" && o.format != "json") return Usage("--format must be csv or json");
  // The two-argument commands return before the checks below, so for them --table, --replace and
  // --schema are not refused here.
  if (command == "export") {
    if (positional.size() != 2) return Usage("export needs FILE and DIR");
    return rvk::Export(positional[0], positional[1], o, std::cout, std::cerr);
  }
  if (command == "send") {
    if (positional.size() != 2) return Usage("send needs FILE and COMMAND");
    return rvk::SendCommand(positional[0], positional[1], o, std::cout, std::cerr);
  }
  if (command == "import") {
    if (positional.size() != 2) return Usage("import needs FILE\\!TABLE and DATA.csv");
    // No stop function is passed, so Import uses its default.
    return rvk::Import(positional[0], positional[1], schema, o, std::cout, std::cerr);
  }
  if (command == "copy") {
    if (positional.size() != 2) return Usage("copy needs FILE (or DIR) and CONNECTION");
    return rvk::Copy(positional[0], positional[1], copy, o, std::cout, std::cerr);
  }
  // From here on only the single-FILE commands remain.
  if (!copy.table.empty() || copy.replace) return Usage("--table and --replace belong to copy");
  if (!schema.empty()) return Usage("--schema belongs to import");
  // For example "rvk dump a b" gives "too many arguments".
  if (positional.size() != 1) return Usage(positional.empty() ? "FILE is missing" : "too many arguments");
  const std::string& file = positional[0];
  if (command == "tables") return rvk::Tables(file, o, std::cout, std::cerr);
  if (command == "schema") return rvk::Schema(file, o, std::cout, std::cerr);
  if (command == "dump") return rvk::Dump(file, o, std::cout, std::cerr);
  if (command == "check") return rvk::Check(file, o, std::cout, std::cerr);
  if (command == "info") return rvk::Info(file, o, std::cout, std::cerr);
  if (command == "build") return rvk::Build(file, o, std::cout, std::cerr);
  // The command name is checked only after the argument checks above, so "rvk foo" alone reports
  // "FILE is missing".
  return Usage("unknown command " + command);
}
