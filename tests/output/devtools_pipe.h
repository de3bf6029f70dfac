// A headless browser driven through the DevTools protocol over a pipe
// (--remote-debugging-pipe: commands are written to the browser's fd 3,
// replies and events come from its fd 4, each message a JSON text ended by a
// NUL byte). Enough of the protocol for the tests: open a tab, set its
// viewport, load a page and take a screenshot.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace output::testing {

class DevToolsPipe {
 public:
  DevToolsPipe() = default;
  ~DevToolsPipe();
  DevToolsPipe(const DevToolsPipe&) = delete;
  DevToolsPipe& operator=(const DevToolsPipe&) = delete;

  // Starts `browser` headless with its profile in `profile_dir`; false, with
  // the reason in error(), when it cannot start or does not answer.
  bool Start(const std::string& browser, const std::string& profile_dir);

  // Opens a tab, attaches to it and sets its viewport (CSS pixels) and
  // device scale factor. Later calls go to that tab.
  bool OpenTab(int width, int height, double scale);
  // Loads `url` and waits for its load event.
  bool Navigate(const std::string& url);
  // The tab's visible area as PNG bytes; empty on failure.
  std::vector<uint8_t> CaptureScreenshotPng();

  const std::string& error() const { return error_; }

 private:
  // Sends one command (to the attached tab when `to_tab`) and returns its
  // reply; empty, with error_ set, on an error reply or after the timeout.
  std::string Call(const std::string& method, const std::string& params_json, bool to_tab);
  bool Send(const std::string& message);
  // Reads the next message; false after the deadline or when the pipe closes.
  bool Receive(std::string* message, int64_t deadline_ms);
  bool WaitForEvent(const std::string& method);

  pid_t pid_ = -1;
  int to_browser_ = -1;
  int from_browser_ = -1;
  std::string pending_;  // bytes read past the last complete message
  int next_id_ = 1;
  std::string session_;
  std::string error_;
};

// The text value of `"key":"..."` in a JSON message (the first occurrence),
// with the escapes \" \\ \/ undone; empty when absent.
std::string JsonStringField(const std::string& json, const std::string& key);
// Base64 to bytes; empty for input that is not base64.
std::vector<uint8_t> DecodeBase64(const std::string& text);

}  // namespace output::testing
