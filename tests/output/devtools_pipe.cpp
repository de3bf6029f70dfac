/*
 * Drives a headless browser child process over two pipes. Start forks it with the command pipe on
 * its fd 3 and the reply pipe on its fd 4, then waits for an answer to Browser.getVersion. Every
 * command goes through Call: Call numbers the command with next_id_, writes it NUL-terminated
 * through Send, and reads messages through Receive until one starts with the command's id. Events
 * and other replies read meanwhile are dropped. OpenTab must succeed before Navigate and
 * CaptureScreenshotPng, because those send session_ with each command. Failures leave their reason
 * in error_.
 */
#include "tests/output/devtools_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace output::testing {

namespace {

// One deadline per Call or WaitForEvent, counted from its start, not a budget shared across calls.
constexpr int64_t kReplyTimeoutMs = 60000;  // a sanitized build starts the browser slowly

// The steady clock is used so that a change of wall-clock time cannot move a deadline.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Only `"` and `\` are escaped; every other character is copied as it is.
std::string JsonQuote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

// The key matches only in the exact form "key":" with no blank after the colon. A backslash makes
// the next character literal, so {"targetId":"A\"B"} gives A"B. A value with no closing quote
// yields what was read up to the end.
std::string JsonStringField(const std::string& json, const std::string& key) {
  const std::string start = "\"" + key + "\":\"";
  size_t at = json.find(start);
  if (at == std::string::npos) return {};
  std::string value;
  for (at += start.size(); at < json.size() && json[at] != '"'; ++at) {
    if (json[at] == '\\' && at + 1 < json.size()) ++at;
    value += json[at];
  }
  return value;
}

// Each symbol adds 6 bits, and once 8 or more are held, the top 8 of them become a byte. For
// "TWE=": T and W give 12 bits, which emit 0x4D with 4 bits left over. E brings the count to 10
// and emits 0x61. Then '=' ends the input. Any character outside the alphabet, a newline included,
// returns empty.
std::vector<uint8_t> DecodeBase64(const std::string& text) {
  std::vector<uint8_t> out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else if (c == '=') break;
    else return {};
    // Bits shifted out of the 32-bit accumulator are never needed, because each byte comes from
    // the low bits via the cast.
    bits = (bits << 6) | static_cast<uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<uint8_t>(bits >> count));
    }
  }
  return out;
}

// Asks the browser to close, polls for up to 50 × 100 ms = 5 s, and then kills and reaps it. The
// Browser.close reply is never read.
DevToolsPipe::~DevToolsPipe() {
  if (pid_ > 0) {
    if (to_browser_ >= 0) Send("{\"id\":" + std::to_string(next_id_++) + ",\"method\":\"Browser.close\"}");
    // Give it a moment to close its profile cleanly, then make sure it is gone.
    int status;
    for (int i = 0; i < 50 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i) ::usleep(100000);
    // If the loop already reaped the child, waitpid returns -1 rather than 0, so no kill is sent.
    if (::waitpid(pid_, &status, WNOHANG) == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
  }
  if (to_browser_ >= 0) ::close(to_browser_);
  if (from_browser_ >= 0) ::close(from_browser_);
}

// The pipes are close-on-exec, so the parent's ends do not reach the browser. dup2 clears that
// flag on fds 3 and 4, so only those copies are meant to carry the protocol.
bool DevToolsPipe::Start(const std::string& browser, const std::string& profile_dir) {
  int commands[2], replies[2];
  // The comma expression records the reason and returns false.
  if (::pipe2(commands, O_CLOEXEC) != 0) return error_ = "pipe failed", false;
  if (::pipe2(replies, O_CLOEXEC) != 0) {
    ::close(commands[0]);
    ::close(commands[1]);
    return error_ = "pipe failed", false;
  }
  ::signal(SIGPIPE, SIG_IGN);  // a browser that dies must not take the test with it
  const std::vector<std::string> args = {
      browser, "--headless", "--remote-debugging-pipe", "--no-sandbox", "--disable-gpu",
      "--hide-scrollbars", "--no-first-run", "--allow-file-access-from-files",
      "--font-render-hinting=none", "--user-data-dir=" + profile_dir, "about:blank"};
  std::vector<char*> argv;
  // execv takes non-const pointers. The strings in args stay alive until execv replaces the
  // process.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) {
    // Move the pipe ends clear of 3 and 4 before placing them there.
    const int in = ::fcntl(commands[0], F_DUPFD, 10);
    const int out = ::fcntl(replies[1], F_DUPFD, 10);
    ::dup2(in, 3);
    ::dup2(out, 4);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(commands[0]);
  ::close(replies[1]);
  to_browser_ = commands[1];
  from_browser_ = replies[0];
  // The child's ends are closed first, so a failed fork leaves only the parent's ends, which the
  // destructor closes.
  if (pid_ < 0) return error_ = "fork failed", false;
  // The browser is ready when it answers.
  return !Call("Browser.getVersion", "{}", false).empty();
}

// createTarget gives the targetId, and attachToTarget with flatten gives the sessionId that every
// later to_tab command carries. Page.enable turns on the Page events that Navigate waits for.
// std::to_string(1.0) yields "1.000000", which is still a JSON number.
bool DevToolsPipe::OpenTab(int width, int height, double scale) {
  const std::string target = JsonStringField(
      Call("Target.createTarget", "{\"url\":\"about:blank\"}", false), "targetId");
  if (target.empty()) return false;
  session_ = JsonStringField(
      Call("Target.attachToTarget", "{\"targetId\":" + JsonQuote(target) + ",\"flatten\":true}", false),
      "sessionId");
  if (session_.empty()) return false;
  return !Call("Emulation.setDeviceMetricsOverride",
               "{\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) +
                   ",\"deviceScaleFactor\":" + std::to_string(scale) + ",\"mobile\":false}",
               true)
              .empty() &&
         !Call("Page.enable", "{}", true).empty();
}

bool DevToolsPipe::Navigate(const std::string& url) {
  // A reply carrying errorText means the navigation failed even though the command itself
  // succeeded.
  const std::string reply = Call("Page.navigate", "{\"url\":" + JsonQuote(url) + "}", true);
  if (reply.empty()) return false;
  if (std::string failed = JsonStringField(reply, "errorText"); !failed.empty())
    return error_ = "navigation to " + url + " failed: " + failed, false;
  return WaitForEvent("Page.loadEventFired");
}

std::vector<uint8_t> DevToolsPipe::CaptureScreenshotPng() {
  const std::string reply = Call("Page.captureScreenshot", "{\"format\":\"png\"}", true);
  std::vector<uint8_t> png = DecodeBase64(JsonStringField(reply, "data"));
  // When Call already failed, its reason is kept rather than replaced.
  if (png.empty() && error_.empty()) error_ = "the screenshot reply holds no PNG";
  return png;
}

std::string DevToolsPipe::Call(const std::string& method, const std::string& params_json,
                               bool to_tab) {
  const int id = next_id_++;
  std::string message = "{\"id\":" + std::to_string(id) + ",\"method\":\"" + method +
                        "\",\"params\":" + params_json;
  if (to_tab) message += ",\"sessionId\":" + JsonQuote(session_);
  message += "}";
  if (!Send(message)) return error_ = "cannot write to the browser", std::string();
  // The trailing comma keeps id 1 from matching a reply to id 12. The reply must begin with
  // {"id":N, to count as the answer.
  const std::string id_field = "\"id\":" + std::to_string(id) + ",";
  const int64_t deadline = NowMs() + kReplyTimeoutMs;
  std::string reply;
  while (Receive(&reply, deadline)) {
    if (reply.rfind("{" + id_field, 0) != 0) continue;  // an event or another reply
    // A reply counts as an error only when "error": appears without "result":, so a result whose
    // text contains an error field still succeeds.
    if (reply.find("\"error\":") != std::string::npos && reply.find("\"result\":") == std::string::npos)
      return error_ = method + " failed: " + reply, std::string();
    return reply;
  }
  if (error_.empty()) error_ = "no reply to " + method;
  return {};
}

// Substring match on the method name; every message read before the match is discarded.
bool DevToolsPipe::WaitForEvent(const std::string& method) {
  const std::string wanted = "\"method\":\"" + method + "\"";
  const int64_t deadline = NowMs() + kReplyTimeoutMs;
  std::string message;
  while (Receive(&message, deadline)) {
    if (message.find(wanted) != std::string::npos) return true;
  }
  if (error_.empty()) error_ = "no event " + method;
  return false;
}

bool DevToolsPipe::Send(const std::string& message) {
  std::string bytes = message;
  // The protocol ends each message with a NUL byte.
  bytes.push_back('\0');
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(to_browser_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that returns 0 or a real error ends the send. Short writes loop until every byte is
    // out.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool DevToolsPipe::Receive(std::string* message, int64_t deadline_ms) {
  for (;;) {
    // Messages already buffered are returned without polling. One read may bring several messages,
    // or only part of one.
    if (size_t end = pending_.find('\0'); end != std::string::npos) {
      *message = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return true;
    }
    const int64_t left = deadline_ms - NowMs();
    if (left <= 0) return false;
    pollfd p{from_browser_, POLLIN, 0};
    // The wait is at most 60000 ms, so the narrowing to int cannot overflow.
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char buf[65536];
    const ssize_t n = ::read(from_browser_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // A read of 0 means end of file: the browser closed its end or exited.
    if (n <= 0) return error_ = "the browser closed its pipe", false;
    pending_.append(buf, static_cast<size_t>(n));
  }
}

}  // namespace output::testing
