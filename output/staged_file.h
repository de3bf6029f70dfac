// Output files written beside their target under a temporary name and moved
// into place only when complete, so that a failed or cancelled run leaves an
// earlier file of the same name as it was and never removes a path it did
// not create. A target that exists and is not a regular file (a device, a
// pipe) is written as a stream: directly, and never removed.
#pragma once

#include <string>
#include <vector>

namespace output {

class StagedFile {
 public:
  StagedFile() = default;
  ~StagedFile() { Abandon(); }
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Chooses where the bytes for `target` go and creates that file (empty).
  // False with `error` (the path and the system's reason) when it cannot.
  bool Begin(const std::string& target, std::string* error);
  // The path to write: the temporary file, or the target itself for a stream.
  const std::string& WritePath() const { return write_path_; }
  const std::string& Target() const { return target_; }
  bool IsStream() const { return stream_; }
  // Moves the complete file into place. False with `error` when it cannot
  // (the temporary file is then removed).
  bool Commit(std::string* error);
  // Hands the complete temporary file over (to a StagedSet): no longer
  // removed here.
  void Release() { pending_ = false; }
  // Removes the temporary file (nothing for a stream or after Commit).
  void Abandon();
  // Abandon, and forget the target.
  void Reset() {
    Abandon();
    target_.clear();
    write_path_.clear();
    stream_ = false;
  }

 private:
  std::string target_;
  std::string write_path_;
  bool stream_ = false;
  bool pending_ = false;
};

// Files of one export that become visible together: each is kept under its
// temporary name until CommitAll; AbandonAll (or destruction) removes them.
class StagedSet {
 public:
  StagedSet() = default;
  ~StagedSet() { AbandonAll(); }
  StagedSet(const StagedSet&) = delete;
  StagedSet& operator=(const StagedSet&) = delete;

  // Takes over a completely written file.
  void Add(const std::string& temporary, const std::string& target);
  bool CommitAll(std::string* error);
  void AbandonAll();
  bool empty() const { return files_.empty(); }

 private:
  struct Pending {
    std::string temporary;
    std::string target;
  };
  std::vector<Pending> files_;
};

}  // namespace output
