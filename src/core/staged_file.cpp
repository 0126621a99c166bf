#include "core/staged_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>

#include "core/file_identity.hpp"

namespace fs = std::filesystem;

namespace korva {

namespace {

// The temporaries the signal handlers remove: fixed storage, so that the
// handler touches nothing but these bytes, unlink and raise. A slot is
// taken by one thread at a time (free, then taken while its path is
// written, then held); the handler reads only held ones. Enough for the
// outputs of several runs of the library at once.
constexpr int kSlots = 64;
enum SlotState : int { kFree = 0, kTaking = 1, kHeld = 2 };
struct Slot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX] = {};
};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads the slots");
Slot g_slots[kSlots];

int register_temporary(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (g_slots[i].state.compare_exchange_strong(expected, kTaking)) {
      std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
      g_slots[i].state.store(kHeld);
      return i;
    }
  }
  return -1;
}

void unregister_temporary(int& slot) {
  if (slot >= 0) g_slots[slot].state.store(kFree);
  slot = -1;
}

extern "C" void remove_temporaries(int sig) {
  for (Slot& s : g_slots) {
    if (s.state.load() == kHeld) ::unlink(s.path);
  }
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// The permission bits of a new file: those of the file it replaces, or what
// the process's umask leaves of rw-rw-rw-.
mode_t new_file_mode(const struct stat* replaced) {
  if (replaced != nullptr) return replaced->st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Removes the temporaries of the name `hidden` + 6 characters in `dir` that
// no live run holds: a run holds its temporary's lock (flock) from its
// creation to its rename or removal, so one that can be locked was left by
// a run that was killed (SIGKILL, a crash, a power cut).
void remove_stale_temporaries(const fs::path& dir, const std::string& hidden) {
  std::error_code ec;
  for (fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() != hidden.size() + 6 || name.compare(0, hidden.size(), hidden) != 0) continue;
    const int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st{};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      ::unlink(it->path().c_str());
    }
    ::close(fd);
  }
}

}  // namespace

StagedFile::~StagedFile() { discard(); }

bool StagedFile::fail(const std::string& reason) {
  error_ = reason;
  discard();
  return false;
}

bool StagedFile::open(const std::string& name) {
  discard();
  name_ = name;
  error_.clear();
  if (name.empty()) return fail("no file name");
  // Symbolic links followed as far as the name exists.
  target_ = resolved_path(name);
  const fs::path target(target_);

  struct stat st{};
  const bool exists = ::stat(target_.c_str(), &st) == 0;
  if (exists && S_ISCHR(st.st_mode)) {
    fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) return fail(system_error_text(errno));
  } else if (exists && S_ISDIR(st.st_mode)) {
    return fail("is a folder");
  } else if (exists && !S_ISREG(st.st_mode)) {
    return fail("is not a regular file");
  } else {
    std::string hidden = ".";
    hidden += target.filename().string();
    hidden += ".korva-";
    remove_stale_temporaries(target.parent_path(), hidden);
    std::string templ = (target.parent_path() / hidden).string();
    templ += "XXXXXX";
    fd_ = ::mkostemp(templ.data(), O_CLOEXEC);
    if (fd_ < 0) return fail(system_error_text(errno));
    temp_ = templ;
    slot_ = register_temporary(temp_);
    // Held until the temporary is renamed or removed (through a second
    // descriptor, which outlives the writing one).
    lock_fd_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (lock_fd_ < 0 || ::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
      return fail(system_error_text(errno));
    }
    if (::fchmod(fd_, new_file_mode(exists ? &st : nullptr)) != 0) {
      return fail(system_error_text(errno));
    }
  }
  buf_ = std::make_unique<FdWriter>(fd_);
  stream_ = std::make_unique<std::ostream>(buf_.get());
  state_ = State::writing;
  return true;
}

bool StagedFile::open_in_memory(const std::string& name) {
  discard();
  name_ = name;
  target_ = name;
  error_.clear();
  if (name.empty()) return fail("no file name");
  memory_ = std::make_unique<std::stringbuf>(std::ios::out);
  stream_ = std::make_unique<std::ostream>(memory_.get());
  state_ = State::writing;
  return true;
}

std::string StagedFile::contents() const { return memory_ ? memory_->str() : std::string(); }

bool StagedFile::finish() {
  if (state_ == State::finished) return true;
  if (state_ != State::writing) return fail(error_.empty() ? "not open" : error_);
  if (memory_) {
    stream_->flush();
    if (!stream_->good()) return fail("not enough memory");
    state_ = State::finished;
    return true;
  }
  stream_->flush();
  if (!stream_->good()) return fail(stream_error_text(buf_.get()));
  if (!temp_.empty() && ::fsync(fd_) != 0) return fail(system_error_text(errno));
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) return fail(system_error_text(errno));
  state_ = State::finished;
  return true;
}

bool StagedFile::publish() {
  if (state_ == State::published) return true;
  if (state_ != State::finished) return fail(error_.empty() ? "not finished" : error_);
  if (memory_) return fail("is held in memory");
  if (!temp_.empty()) {
    if (::rename(temp_.c_str(), target_.c_str()) != 0) return fail(system_error_text(errno));
    unregister_temporary(slot_);
    temp_.clear();
    release_lock();
    // The new entry of the folder on the disk too (best effort: some file
    // systems cannot sync a folder).
    const std::string dir = fs::path(target_).parent_path().string();
    const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
      ::fsync(dfd);
      ::close(dfd);
    }
  }
  state_ = State::published;
  return true;
}

void StagedFile::discard() {
  stream_.reset();
  buf_.reset();
  memory_.reset();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  unregister_temporary(slot_);
  temp_.clear();
  release_lock();
  if (state_ != State::published) state_ = State::closed;
}

void StagedFile::release_lock() {
  if (lock_fd_ >= 0) ::close(lock_fd_);
  lock_fd_ = -1;
}

void install_cleanup_handlers() {
  struct sigaction sa{};
  sa.sa_handler = remove_temporaries;
  sigemptyset(&sa.sa_mask);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    // A signal ignored by whoever started the program (nohup, a background
    // job) stays ignored.
    struct sigaction old{};
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &sa, nullptr);
  }
}

}  // namespace korva
