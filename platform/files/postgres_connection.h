// One libpq connection with the few calls the copy and the record source
// need. Every failure keeps the server's own text (Error()).
//
// Strings travel in LATIN1: table files hold single-byte text, and every
// byte but NUL maps to one character and back, whatever the database's
// encoding can hold (a database that cannot hold a character refuses it
// with its own message).
#pragma once

#include <memory>
#include <string>
#include <vector>

struct pg_conn;
struct pg_result;

namespace platform {

// A query result; empty (Ok() false) when the query failed.
class ServerResult {
 public:
  ServerResult() = default;
  explicit ServerResult(pg_result* r);
  bool Ok() const { return result_ != nullptr; }
  int Rows() const;
  int Columns() const;
  const char* Value(int row, int column) const;
  int Length(int row, int column) const;
  bool IsNull(int row, int column) const;

 private:
  struct Clear {
    void operator()(pg_result* r) const;
  };
  std::unique_ptr<pg_result, Clear> result_;
};

class ServerConnection {
 public:
  explicit ServerConnection(std::string location) : location_(std::move(location)) {}
  ~ServerConnection();
  ServerConnection(const ServerConnection&) = delete;
  ServerConnection& operator=(const ServerConnection&) = delete;

  // The same connection string (in keyword form) for database `db`; ""
  // when `location` cannot be parsed.
  static std::string WithDatabase(const std::string& location, const std::string& db);

  // Connects unless connected; false with Error() when it cannot.
  bool Connect();
  bool Connected() const;
  void Disconnect();
  // Marks a lost connection as answered: true the first time after it was
  // lost, false for every later failure of the same loss.
  bool FirstToMeetLoss();
  // What to call the server in messages (no password).
  std::string DisplayName() const;
  // The last failure: the server's (or libpq's) text, one line.
  const std::string& Error() const { return error_; }

  // A command or query without parameters; false / empty result on failure.
  bool Execute(const std::string& sql);
  ServerResult Query(const std::string& sql);
  // A prepared statement by name, prepared on first use with `sql`; text
  // parameters, text results.
  ServerResult Prepared(const std::string& name, const std::string& sql, const std::vector<std::string>& params);

  // COPY ... FROM STDIN: Begin with the COPY statement, Send rows in the
  // text format, End (false and Error() when the server refused them).
  bool CopyBegin(const std::string& sql);
  bool CopySend(const std::string& data);
  bool CopyEnd();

 private:
  bool Fail(const std::string& text);
  std::string location_;
  pg_conn* connection_ = nullptr;
  std::vector<std::string> prepared_;
  std::string error_;
  bool loss_met_ = false;
};

}  // namespace platform
