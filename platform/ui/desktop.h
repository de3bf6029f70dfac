// The desktop setting the program touches while it runs: whether windows
// are dragged with their full contents. The program switches it off for the
// length of its run and restores it afterwards.
#pragma once

#include <string>
#include <vector>

namespace platform {

class Desktop {
 public:
  virtual ~Desktop() = default;
  virtual bool DragFullWindows() const = 0;
  // `persist`: tell the other programs of the desktop and keep the value in
  // the user's profile, so it outlives this process. 0, or an errno when a
  // persistent value could not be stored (the value in force still changed).
  virtual int SetDragFullWindows(bool on, bool persist) = 0;
};

// A desktop without the setting: always off, changes ignored.
class NullDesktop : public Desktop {
 public:
  bool DragFullWindows() const override { return false; }
  int SetDragFullWindows(bool, bool) override { return 0; }
};

// A desktop held in memory: for tests, which read back every change.
class MemoryDesktop : public Desktop {
 public:
  struct Change {
    bool on;
    bool persist;
  };
  explicit MemoryDesktop(bool on = false) : on_(on) {}
  bool DragFullWindows() const override { return on_; }
  int SetDragFullWindows(bool on, bool persist) override;
  const std::vector<Change>& changes() const { return changes_; }

 private:
  bool on_;
  std::vector<Change> changes_;
};

// The setting kept in a small file ("DragFullWindows=1"): a Linux desktop
// has no such switch of its own, so the program keeps it where a user (or a
// desktop integration) can see and set it. A missing file means off.
class FileDesktop : public Desktop {
 public:
  explicit FileDesktop(std::string path);
  // "FennelDesktop.INI" in the settings directory.
  static std::string DefaultPath();
  bool DragFullWindows() const override { return on_; }
  int SetDragFullWindows(bool on, bool persist) override;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool on_ = false;
};

}  // namespace platform
