// A private PostgreSQL server for tests: a cluster made with initdb in a
// temporary directory, listening only on a Unix socket in that directory
// (no TCP, so nothing clashes with another server or another test run),
// stopped and removed when the object goes. Run as root (as CI does), the
// server runs as the unprivileged "postgres" user (or "nobody"); its
// superuser carries the name of the user running the tests, with trust
// authentication, so connection strings need no user and no password.
#pragma once

#include <string>

namespace testsupport {

class PostgresServer {
 public:
  PostgresServer();
  ~PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  // False when the server could not be made or started; Error() says why
  // (with the end of the server's log).
  bool Ok() const { return running_; }
  const std::string& Error() const { return error_; }

  // Connection strings to database `db`: the URI form and the keyword form.
  std::string Uri(const std::string& db = "postgres") const;
  std::string Keywords(const std::string& db = "postgres") const;
  // Makes an empty database; false (with Error()) when it cannot.
  bool CreateDatabase(const std::string& db);
  // Runs SQL on `db`; the first row's first value, or "" (Error() on failure).
  std::string Query(const std::string& db, const std::string& sql);
  // Stops the server at once (as a crash would), leaving its files.
  void Kill();

 private:
  bool Run(const std::string& command);
  std::string dir_;
  std::string bin_;
  std::string as_user_;  // "runuser -u NAME --" or ""
  bool running_ = false;
  std::string error_;
};

}  // namespace testsupport
