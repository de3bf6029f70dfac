/*
 * Writes one output file through a 64 KiB buffer. OpenFile either creates the file through a
 * StagedFile or appends to an existing one. Write lets OnWrite take a write over; otherwise it
 * counts the bytes in FPOS and buffers them. CloseFile flushes and reports any earlier write
 * error. It then commits the temporary, hands it to a StagedSet, or leaves a stream as written.
 * The path helpers split on either slash, and failures are shown through the dialogs when there
 * are any.
 */
#include "output/target_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/ui/dialog.h"

namespace output {
namespace {

std::string ClipRight(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

size_t LastSeparator(std::string_view s) { return s.find_last_of("\\/"); }

}  // namespace

constexpr size_t kBufferSize = 64 * 1024;

// A file still open here was never completed: its temporary goes with it.
TargetFile::~TargetFile() {
  if (fd_ >= 0) {
    Flush();
    ::close(fd_);
  }
  stage_.Abandon();
}

void TargetFile::Init(std::string_view name, bool keep_name) {
  // keep_name keeps the current name, but FPOS resets either way.
  if (!keep_name) TARGETFILENAME = std::string(name);
  FPOS = 0;
}

void TargetFile::SetInitialName(std::string_view name) {
  ORIGINALTARGETFILENAME = std::string(name);
  SetTargetName(name);
}

// The name is cut at the first "." of its file part: a dot in a directory
// name must not move the page number into the directory.
std::string TargetFile::MakePagedName(int32_t page, int32_t total) const {
  if (page == 0) return GetInitialName();
  std::string name = ClipRight(ORIGINALTARGETFILENAME);
  size_t sep = LastSeparator(name);
  // For example "dir.x/report.htm", page 3 of 12, gives "dir.x/report_03.htm". "report", page 3
  // with total 0, gives "report_3.TXT".
  size_t dot = name.find('.', sep == std::string::npos ? 0 : sep + 1);
  std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  std::string ext = dot == std::string::npos ? ".TXT" : name.substr(dot);
  std::string number = std::to_string(page);
  if (total != 0) {
    // The page number is padded to the digit count of the total's magnitude; the total is widened
    // first so its negation cannot overflow.
    size_t digits = std::to_string(total < 0 ? -static_cast<int64_t>(total) : total).size();
    if (number.size() < digits) number.insert(0, digits - number.size(), '0');
  }
  return stem + "_" + number + ext;
}

std::string TargetFile::DirectoryOf(std::string_view name) {
  std::string n = ClipRight(name);
  size_t sep = LastSeparator(n);
  return sep == std::string::npos ? std::string() : n.substr(0, sep + 1);
}

std::string TargetFile::ExtensionOf(std::string_view name) {
  std::string n = ClipRight(name);
  size_t sep = LastSeparator(n);
  // ExtensionOf uses the last dot, while StripExtension and MakePagedName use the first, so
  // "a.b.c" gives extension "c" and stem "a".
  size_t dot = n.rfind('.');
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return {};
  return n.substr(dot + 1);
}

std::string TargetFile::StripExtension(std::string_view name) {
  std::string n = ClipRight(name);
  size_t sep = LastSeparator(n);
  size_t dot = n.find('.', sep == std::string::npos ? 0 : sep + 1);
  return dot == std::string::npos ? n : n.substr(0, dot);
}

std::string TargetFile::BaseNameOf(std::string_view name) {
  std::string n = ClipRight(name);
  size_t sep = LastSeparator(n);
  return StripExtension(sep == std::string::npos ? n : n.substr(sep + 1));
}

bool TargetFile::WriteByte(uint8_t b) {
  char c = static_cast<char>(b);
  return Write(&c, 1);
}

bool TargetFile::WriteShort(int16_t v) {
  uint16_t u = static_cast<uint16_t>(v);
  // The low byte goes first, so 0x1234 is written as 34 12; WriteLong does the same with its low
  // half first.
  return WriteByte(static_cast<uint8_t>(u & 0xFF)) && WriteByte(static_cast<uint8_t>(u >> 8));
}

bool TargetFile::WriteLong(int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  return WriteShort(static_cast<int16_t>(u & 0xFFFF)) &&
         WriteShort(static_cast<int16_t>(u >> 16));
}

bool TargetFile::WriteLine(std::string_view text, bool clip) {
  std::string line = clip ? ClipRight(text) : std::string(text);
  line += "\r\n";
  return Write(line.data(), line.size());
}

bool TargetFile::Write(const char* bytes, size_t n) {
  bool result = false;
  // When OnWrite takes the write, its result is returned and FPOS is left unchanged.
  if (OnWrite(bytes, n, &result)) return result;
  // FPOS counts the bytes even when no file is open.
  FPOS += static_cast<int64_t>(n);
  if (fd_ < 0) return false;
  return WriteRaw(bytes, n);
}

bool TargetFile::WriteRaw(const char* bytes, size_t n) {
  if (fd_ < 0) return false;
  buffer_.append(bytes, n);
  if (buffer_.size() >= kBufferSize) Flush();
  // Returns false for an empty write or after any earlier write error. A failing flush is reported
  // again by CloseFile.
  return n > 0 && write_error_ == 0;
}

void TargetFile::Flush() {
  size_t done = 0;
  while (done < buffer_.size() && write_error_ == 0) {
    ssize_t w = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (w < 0) {
      // A write interrupted by a signal is retried.
      if (errno == EINTR) continue;
      write_error_ = errno;
      break;
    }
    done += static_cast<size_t>(w);
  }
  // The buffer is emptied even after an error, and write_error_ keeps the error for CloseFile.
  buffer_.clear();
}

bool TargetFile::OpenFile(bool create) {
  if (fd_ >= 0) CloseFile();  // a writer holds one file at a time: the first is completed
  write_error_ = 0;
  buffer_.clear();
  std::string name = ClipRight(TARGETFILENAME);
  // With O_APPEND, opening without create adds to the end of an existing file, while a newly
  // staged file starts empty.
  int flags = O_WRONLY | O_APPEND | O_CLOEXEC;
  std::string path = name;
  // Reset removes an unfinished temporary from an earlier target before a new one is chosen.
  stage_.Reset();
  if (create) {
    std::string problem;
    if (!stage_.Begin(name, &problem)) {
      // EIO stands in when Begin left errno at 0.
      ShowFailure("Target OpenFile", "Can't create target file ", errno != 0 ? errno : EIO);
      return false;
    }
    path = stage_.WritePath();
  }
  fd_ = ::open(path.c_str(), flags, 0644);
  if (fd_ < 0) {
    const int e = errno;
    stage_.Abandon();
    errno = e;
    ShowFailure("Target OpenFile", create ? "Can't create target file " : "Can't open target file ",
                errno);
    return false;
  }
  return true;
}

// A write that failed earlier (a full disk) is reported here, so that a
// truncated file never passes for a complete one. The descriptor is released
// in every case: after close() fails on this system it is gone all the same.
bool TargetFile::CloseFile() {
  if (fd_ < 0) return true;
  Flush();
  int fd = fd_;
  // fd_ is cleared before close, so a second CloseFile returns true at once.
  fd_ = -1;
  int err = write_error_;
  write_error_ = 0;
  // An earlier write error takes precedence over an error from close itself.
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    stage_.Abandon();
    ShowFailure("Target CloseFile", "Can't close target file ", err);
    return false;
  }
  // A stream, or a file opened without create, has nothing to move.
  if (stage_.IsStream() || stage_.WritePath().empty()) return true;
  // In a set, the temporary becomes visible only when the set commits.
  if (staged_set_ != nullptr) {
    staged_set_->Add(stage_.WritePath(), stage_.Target());
    stage_.Release();
    return true;
  }
  std::string problem;
  if (!stage_.Commit(&problem)) {
    ShowFailure("Target CloseFile", "Can't close target file ", errno != 0 ? errno : EIO);
    return false;
  }
  return true;
}

void TargetFile::ShowFailure(const char* title, const char* what, int err) {
  if (dialogs_ == nullptr) return;
  platform::MessageRequest m;
  m.title = title;
  // For example: "ERROR:(28) <system reason>|Can't close target file " followed by the clipped
  // name.
  m.text = "ERROR:(" + std::to_string(err) + ") " + std::strerror(err) + "|" + what +
           ClipRight(TARGETFILENAME);
  m.buttons = platform::kButtonOk;
  m.default_button = platform::kButtonOk;
  dialogs_->Message(m);
}

}  // namespace output
