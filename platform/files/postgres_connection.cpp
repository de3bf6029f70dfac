#include "platform/files/postgres_connection.h"

#include <libpq-fe.h>

#include <algorithm>

#include "platform/files/postgres_schema.h"

namespace platform {
namespace {

// libpq's texts run over several lines, indented with tabs: one line.
std::string OneLine(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool blank = c == '\n' || c == '\t' || c == ' ';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out.push_back(blank ? ' ' : c);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  // libpq may give the same text twice (the lost connection).
  const size_t half = out.size() / 2;
  if (out.size() % 2 == 1 && out[half] == ' ' && out.compare(0, half, out, half + 1, half) == 0) out.resize(half);
  return out;
}

// The server's own message without its severity and position lines.
std::string ResultText(PGconn* c, PGresult* r) {
  if (r == nullptr) return PQerrorMessage(c);
  const char* primary = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
  return primary != nullptr ? primary : PQresultErrorMessage(r);
}

}  // namespace

void ServerResult::Clear::operator()(pg_result* r) const { PQclear(r); }
ServerResult::ServerResult(pg_result* r) : result_(r) {}
int ServerResult::Rows() const { return result_ ? PQntuples(result_.get()) : 0; }
int ServerResult::Columns() const { return result_ ? PQnfields(result_.get()) : 0; }
const char* ServerResult::Value(int row, int column) const { return PQgetvalue(result_.get(), row, column); }
int ServerResult::Length(int row, int column) const { return PQgetlength(result_.get(), row, column); }
bool ServerResult::IsNull(int row, int column) const { return PQgetisnull(result_.get(), row, column) != 0; }

ServerConnection::~ServerConnection() { Disconnect(); }

std::string ServerConnection::WithDatabase(const std::string& location, const std::string& db) {
  PQconninfoOption* options = PQconninfoParse(location.c_str(), nullptr);
  if (options == nullptr) return "";
  auto quoted = [](const std::string& v) {
    std::string q = "'";
    for (char c : v) q += c == '\'' || c == '\\' ? std::string("\\") + c : std::string(1, c);
    return q + "'";
  };
  std::string out;
  for (PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
    if (std::string(o->keyword) == "dbname" || o->val == nullptr || o->val[0] == 0) continue;
    out += std::string(o->keyword) + "=" + quoted(o->val) + " ";
  }
  PQconninfoFree(options);
  return out + "dbname=" + quoted(db);
}

bool ServerConnection::Fail(const std::string& text) {
  error_ = OneLine(text);
  if (error_.empty()) error_ = "the server gave no answer";
  return false;
}

bool ServerConnection::Connect() {
  if (Connected()) return true;
  Disconnect();
  connection_ = PQconnectdb(location_.c_str());
  loss_met_ = false;
  if (PQstatus(connection_) != CONNECTION_OK) {
    Fail(PQerrorMessage(connection_));
    Disconnect();
    return false;
  }
  // Notices ("already exists, skipping") are the server talking to itself.
  PQsetNoticeProcessor(connection_, [](void*, const char*) {}, nullptr);
  if (PQsetClientEncoding(connection_, "LATIN1") != 0) {
    Fail(PQerrorMessage(connection_));
    Disconnect();
    return false;
  }
  return true;
}

bool ServerConnection::FirstToMeetLoss() {
  if (Connected() || loss_met_) return false;
  loss_met_ = true;
  return true;
}

bool ServerConnection::Connected() const {
  return connection_ != nullptr && PQstatus(connection_) == CONNECTION_OK;
}

void ServerConnection::Disconnect() {
  if (connection_ != nullptr) PQfinish(connection_);
  connection_ = nullptr;
  prepared_.clear();
}

std::string ServerConnection::DisplayName() const { return ServerDisplayName(location_); }

bool ServerConnection::Execute(const std::string& sql) {
  if (connection_ == nullptr) return Fail("not connected");
  PGresult* r = PQexec(connection_, sql.c_str());
  const ExecStatusType s = PQresultStatus(r);
  const bool ok = s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
  if (!ok) Fail(ResultText(connection_, r));
  PQclear(r);
  return ok;
}

ServerResult ServerConnection::Query(const std::string& sql) {
  if (connection_ == nullptr) return Fail("not connected"), ServerResult();
  PGresult* r = PQexec(connection_, sql.c_str());
  if (PQresultStatus(r) != PGRES_TUPLES_OK) {
    Fail(ResultText(connection_, r));
    PQclear(r);
    return ServerResult();
  }
  return ServerResult(r);
}

ServerResult ServerConnection::Prepared(const std::string& name, const std::string& sql,
                                        const std::vector<std::string>& params) {
  if (connection_ == nullptr) return Fail("not connected"), ServerResult();
  if (std::find(prepared_.begin(), prepared_.end(), name) == prepared_.end()) {
    PGresult* p = PQprepare(connection_, name.c_str(), sql.c_str(), static_cast<int>(params.size()), nullptr);
    const bool ok = PQresultStatus(p) == PGRES_COMMAND_OK;
    if (!ok) Fail(ResultText(connection_, p));
    PQclear(p);
    if (!ok) return ServerResult();
    prepared_.push_back(name);
  }
  std::vector<const char*> values;
  for (const std::string& v : params) values.push_back(v.c_str());
  PGresult* r = PQexecPrepared(connection_, name.c_str(), static_cast<int>(values.size()), values.data(), nullptr,
                               nullptr, 0);
  if (PQresultStatus(r) != PGRES_TUPLES_OK) {
    Fail(ResultText(connection_, r));
    PQclear(r);
    return ServerResult();
  }
  return ServerResult(r);
}

bool ServerConnection::CopyBegin(const std::string& sql) {
  if (connection_ == nullptr) return Fail("not connected");
  PGresult* r = PQexec(connection_, sql.c_str());
  const bool ok = PQresultStatus(r) == PGRES_COPY_IN;
  if (!ok) Fail(ResultText(connection_, r));
  PQclear(r);
  return ok;
}

bool ServerConnection::CopySend(const std::string& data) {
  if (PQputCopyData(connection_, data.data(), static_cast<int>(data.size())) != 1)
    return Fail(PQerrorMessage(connection_));
  return true;
}

bool ServerConnection::CopyEnd() {
  if (PQputCopyEnd(connection_, nullptr) != 1) return Fail(PQerrorMessage(connection_));
  bool ok = true;
  while (PGresult* r = PQgetResult(connection_)) {
    if (PQresultStatus(r) != PGRES_COMMAND_OK) {
      ok = false;
      Fail(ResultText(connection_, r));
    }
    PQclear(r);
  }
  return ok;
}

}  // namespace platform
