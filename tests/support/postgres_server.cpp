/*
 * Runs a throwaway PostgreSQL cluster by shelling out through std::system. The constructor finds
 * the newest installed server and makes a temporary directory. As root, it hands that directory to
 * an unprivileged user and prefixes every command with runuser. It then runs initdb and pg_ctl
 * start, and finally spawns a detached watcher. Any failing step sets error_ and returns with
 * running_ still false. Query and CreateDatabase open a fresh libpq connection per call on the
 * directory's socket.
 */
#include "tests/support/postgres_server.h"

#include <libpq-fe.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace testsupport {
namespace {

namespace fs = std::filesystem;

// With listen_addresses empty there is no TCP listener, so the port only names the socket file.
constexpr int kPort = 5432;  // only names the socket file inside our own directory

// The newest installed server's bin directory ("/usr/lib/postgresql/15/bin").
std::string FindServerBin() {
  std::vector<std::string> found;
  std::error_code ec;
  // With the error_code overload, a missing directory yields no entries instead of throwing.
  for (const auto& e : fs::directory_iterator("/usr/lib/postgresql", ec)) {
    if (fs::exists(e.path() / "bin" / "initdb")) found.push_back((e.path() / "bin").string());
  }
  // Sorts numerically by the version directory's name, so 9 comes before 15, where a string sort
  // would put it after.
  std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
    return std::atoi(fs::path(a).parent_path().filename().c_str()) <
           std::atoi(fs::path(b).parent_path().filename().c_str());
  });
  // An empty string means no server was found; the constructor checks for it.
  return found.empty() ? std::string() : found.back();
}

std::string Quote(const std::string& s) {
  std::string q = "'";
  // Each single quote becomes close-quote, escaped quote, reopen: it's becomes 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string OwnUserName() {
  const passwd* pw = getpwuid(geteuid());
  return pw != nullptr ? pw->pw_name : "postgres";
}

std::string Tail(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  const std::string text = s.str();
  // Keeps only the last 2000 characters; an unreadable file gives an empty string.
  return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
}

}  // namespace

PostgresServer::PostgresServer() {
  bin_ = FindServerBin();
  if (bin_.empty()) {
    error_ = "no PostgreSQL server under /usr/lib/postgresql (scripts/setup installs it)";
    return;
  }
  // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array.
  char tmpl[] = "/tmp/pgtest.XXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    error_ = "cannot make a temporary directory";
    return;
  }
  dir_ = tmpl;
  if (geteuid() == 0) {
    // The server refuses to run as root.
    const passwd* pw = getpwnam("postgres");
    if (pw == nullptr) pw = getpwnam("nobody");
    if (pw == nullptr || chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
      error_ = "no unprivileged user to run the server as";
      return;
    }
    // The trailing space lets the prefix be concatenated straight onto a command.
    as_user_ = "runuser -u " + std::string(pw->pw_name) + " -- ";
  }
  const std::string data = dir_ + "/data";
  const std::string log = dir_ + "/server.log";
  // The superuser is named after the effective user even when the server runs as another account;
  // trust authentication then lets that user connect without a password.
  if (!Run(as_user_ + Quote(bin_ + "/initdb") + " -D " + Quote(data) + " -U " + Quote(OwnUserName()) +
           " --auth=trust -E UTF8 --locale=C -N >" + Quote(dir_ + "/initdb.log") + " 2>&1")) {
    error_ = "initdb failed: " + Tail(dir_ + "/initdb.log");
    return;
  }
  // The whole option string is passed through Quote, so the empty quotes survive the shell;
  // fsync=off trades durability for speed.
  const std::string server_options =
      "-c listen_addresses='' -k " + dir_ + " -p " + std::to_string(kPort) + " -c fsync=off";
  // -w with -t 60 makes pg_ctl wait up to 60 seconds for the server to accept connections before
  // reporting success.
  if (!Run(as_user_ + Quote(bin_ + "/pg_ctl") + " -D " + Quote(data) + " -l " + Quote(log) + " -o " +
           Quote(server_options) + " -w -t 60 start >/dev/null 2>&1")) {
    error_ = "the server did not start: " + Tail(log);
    return;
  }
  // Set only after a successful start, so Ok() is false after every earlier failure.
  running_ = true;
  // A test that dies without its destructor (a sanitizer's abort, a
  // timeout) must not leave its server behind: a watcher stops the server
  // and removes the directory once this process is gone.
  Run("nohup sh -c " +
      Quote("while kill -0 " + std::to_string(getpid()) + " 2>/dev/null; do sleep 1; done; " + as_user_ +
            Quote(bin_ + "/pg_ctl") + " -D " + Quote(data) + " -m immediate -w stop; rm -rf " + Quote(dir_)) +
      " >/dev/null 2>&1 </dev/null &");
}

PostgresServer::~PostgresServer() {
  if (running_) Kill();
  if (!dir_.empty()) {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
}

bool PostgresServer::Run(const std::string& command) {
  const int status = std::system(command.c_str());
  // A status of -1 means no shell was started; a child killed by a signal also counts as failure.
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void PostgresServer::Kill() {
  if (!running_) return;
  // running_ is cleared whatever the stop returns, and the data directory is left in place.
  Run(as_user_ + Quote(bin_ + "/pg_ctl") + " -D " + Quote(dir_ + "/data") + " -m immediate -w stop >/dev/null 2>&1");
  running_ = false;
}

std::string PostgresServer::Uri(const std::string& db) const {
  // A host that is an absolute path makes libpq use the Unix socket in that directory.
  return "postgresql:///" + db + "?host=" + dir_ + "&port=" + std::to_string(kPort);
}

std::string PostgresServer::Keywords(const std::string& db) const {
  return "host=" + dir_ + " port=" + std::to_string(kPort) + " dbname=" + db;
}

std::string PostgresServer::Query(const std::string& db, const std::string& sql) {
  PGconn* c = PQconnectdb(Keywords(db).c_str());
  std::string value;
  if (PQstatus(c) != CONNECTION_OK) {
    // error_ is only ever set here, never cleared, so a successful Query keeps an earlier message.
    error_ = PQerrorMessage(c);
  } else {
    PGresult* r = PQexec(c, sql.c_str());
    const ExecStatusType s = PQresultStatus(r);
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) {
      error_ = PQresultErrorMessage(r);
    } else if (s == PGRES_TUPLES_OK && PQntuples(r) > 0 && PQnfields(r) > 0) {
      // Only the first row's first column is returned; a result with no rows leaves the value
      // empty.
      value = PQgetvalue(r, 0, 0);
    }
    PQclear(r);
  }
  PQfinish(c);
  return value;
}

bool PostgresServer::CreateDatabase(const std::string& db) {
  error_.clear();
  // The double quotes keep the name's case as given.
  Query("postgres", "CREATE DATABASE \"" + db + "\"");
  // Success is judged by error_, because Query returns an empty string both on success and on
  // failure.
  return error_.empty();
}

}  // namespace testsupport
