// An output file that appears complete or not at all.
//
// The file is written under a temporary name in the folder of its final name
// (".<name>.korva-XXXXXX") and renamed over the final name only when all of
// it has been written, flushed to the disk and closed without an error. A
// rename within one folder replaces the old file in one step (POSIX rename),
// so whoever looks sees the earlier file or the complete new one, never a
// part of it, and a run that fails leaves the earlier file as it was.
//
// A symbolic link as the final name is followed: the link stays and its
// target is replaced. A final name that is a character device (/dev/null)
// is written in place. Any other final name that exists and is not a regular
// file (a folder, a FIFO) is refused. A temporary that is not published is
// removed by discard(), by the destructor, and on SIGINT, SIGTERM, SIGHUP and
// SIGQUIT by the handlers of install_cleanup_handlers(). A temporary left by a
// run that could not remove it (SIGKILL, a crash) is removed when a later run
// stages the same name: each run holds a lock (flock) on its own temporary
// until it is renamed or removed, and one that can be locked has no owner.
//
// A file opened in memory (open_in_memory) is written into a buffer of this
// process instead, under the same name for every message: a run of the
// library keeps its diagram and profile file so, for the writers of its
// result to put them where they are asked for. It is finished like a file
// and never published.
//
// Files are opened, written and published from any thread: the signal
// handlers' list of temporaries is taken and released atomically.
#pragma once

#include <memory>
#include <ostream>
#include <sstream>
#include <string>

#include "core/fd_stream.hpp"

namespace korva {

class StagedFile {
 public:
  StagedFile() = default;
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Creates the temporary file for the final name `name`. Returns false with
  // the reason in error() (the folder does not exist or cannot be written,
  // the name is a folder, ...).
  bool open(const std::string& name);
  // Opens the file in memory for the final name `name` (which is not
  // touched); fails only for an empty name, as open() does.
  bool open_in_memory(const std::string& name);
  bool in_memory() const { return memory_ != nullptr; }
  // What a file in memory holds ("" for any other).
  std::string contents() const;
  bool is_open() const { return state_ == State::writing; }
  bool is_finished() const { return state_ == State::finished; }

  // The stream to write to while the file is open.
  std::ostream& stream() { return *stream_; }

  // Flushes, syncs and closes the temporary. Returns false with the reason
  // in error() when any write failed; the temporary is then removed.
  bool finish();
  // Renames the finished temporary over the final name.
  bool publish();
  // finish() and publish().
  bool commit() { return finish() && publish(); }
  // Closes and removes the temporary; the final name is left as it was.
  void discard();

  const std::string& name() const { return name_; }
  const std::string& error() const { return error_; }
  // The temporary's path while there is one ("" when written in place).
  const std::string& temporary() const { return temp_; }

 private:
  enum class State { closed, writing, finished, published };
  bool fail(const std::string& reason);

  std::string name_;    // the final name as given
  std::string target_;  // the final name with symbolic links followed
  std::string temp_;    // the temporary ("" when a device is written in place)
  void release_lock();

  int fd_ = -1;
  int lock_fd_ = -1;  // holds the temporary's lock
  int slot_ = -1;  // the temporary's entry for the signal handlers
  std::unique_ptr<FdWriter> buf_;
  std::unique_ptr<std::stringbuf> memory_;  // the bytes of a file in memory
  std::unique_ptr<std::ostream> stream_;
  State state_ = State::closed;
  std::string error_;
};

// Installs the handlers of SIGINT, SIGTERM, SIGHUP and SIGQUIT that remove
// every unpublished temporary and then end the process by the same signal.
void install_cleanup_handlers();

}  // namespace korva
