/*
 * Keeps finished items in a file so that a later run can take them up. The constructor opens or
 * creates the file, checks its header against this run, reads back the whole records, cuts off
 * what follows them and leaves the write position there; add appends from that position under a
 * lock. remove closes the descriptor, so it belongs after the last add.
 */
#include "plan/checkpoint.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/fd_stream.hpp"
#include "core/file_identity.hpp"
#include "plan/planning_run.hpp"

namespace korva::plan {

namespace {

// The layout of the file and of its items' bytes: 2 since a map's
// wavelengths keep their points apart from the crossings' events and the
// sum covers the whole record, 3 since an item's flags are single bytes.
constexpr int kCheckpointFormat = 3;

// The first line of the file, compared byte for byte on reading, so a change of format,
// fingerprint or item count makes an older file another run's.
std::string header(std::uint64_t fingerprint, int items) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "korva-plan checkpoint %d %016llx %d\n", kCheckpointFormat,
                static_cast<unsigned long long>(fingerprint), items);
  return buf;
}

// Goes on after a short write or an interrupting signal until all n bytes are out; on false, part
// of them may already be in the file.
bool write_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace

std::uint64_t fnv1a(std::string_view bytes, std::uint64_t h) {
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

Checkpoint::Checkpoint(const std::string& name, std::uint64_t fingerprint, int items)
    : name_(name),
      done_(static_cast<std::size_t>(items), false),
      results_(static_cast<std::size_t>(items)) {
  // errno is turned into text first, since close may change it. The descriptor is closed here
  // because a constructor that throws gets no destructor call.
  const auto fail = [&](const std::string& what) {
    const std::string why = system_error_text(errno);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    throw Failure(Phase::kOutputs, {}, "the checkpoint \"" + name_ + "\" " + what + ": " + why);
  };
  fd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
  path_ = resolved_path(name);  // once it exists, a link to it followed
  if (fd_ < 0) fail("cannot be opened");
  struct stat s {};
  if (::fstat(fd_, &s) != 0) fail("cannot be read");
  if (!S_ISREG(s.st_mode)) {
    errno = EINVAL;
    fail("is not a regular file");
  }
  std::string text(static_cast<std::size_t>(s.st_size), '\0');
  for (std::size_t at = 0; at < text.size();) {
    // pread leaves the file position at 0, where the header of a new file is then written.
    const ssize_t r = ::pread(fd_, text.data() + at, text.size() - at, static_cast<off_t>(at));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) fail("cannot be read");
    at += static_cast<std::size_t>(r);
  }
  const std::string head = header(fingerprint, items);
  std::size_t good = 0;  // the end of the last whole record
  if (text.empty()) {
    if (!write_all(fd_, head.data(), head.size()) || ::fsync(fd_) != 0) fail("cannot be written");
    return;
  }
  if (text.compare(0, head.size(), head) != 0) {
    ::close(fd_);
    fd_ = -1;
    throw Failure(Phase::kOutputs, {},
                  "the checkpoint \"" + name_ + "\" belongs to another run (another deck, " +
                      "options or version); delete it to start again");
  }
  good = head.size();
  for (std::size_t at = good;;) {
    std::int32_t item = 0;
    std::uint64_t length = 0, sum = 0;
    if (text.size() - at < sizeof item + sizeof length) break;
    std::memcpy(&item, text.data() + at, sizeof item);
    std::memcpy(&length, text.data() + at + sizeof item, sizeof length);
    const std::size_t body = at + sizeof item + sizeof length;
    // length is compared with what is left before it is subtracted; the other way round, a damaged
    // huge length would wrap the unsigned difference and pass.
    if (item < 0 || item >= items || length > text.size() - body ||
        text.size() - body - length < sizeof sum) {
      break;
    }
    std::memcpy(&sum, text.data() + body + length, sizeof sum);
    const std::string_view bytes(text.data() + body, length);
    // The sum covers number, length and bytes: an item of 100 bytes has 112 bytes summed and takes
    // 120 in the file.
    if (fnv1a(std::string_view(text.data() + at, body - at + length)) != sum) break;
    // Of two records for one item the first is kept, and kept_ counts it once.
    if (!done_[static_cast<std::size_t>(item)]) {
      done_[static_cast<std::size_t>(item)] = true;
      results_[static_cast<std::size_t>(item)] = std::string(bytes);
      ++kept_;
    }
    at = body + length + sizeof sum;
    good = at;
  }
  // A record cut short goes; the next one is written in its place.
  if (::ftruncate(fd_, static_cast<off_t>(good)) != 0 ||
      ::lseek(fd_, static_cast<off_t>(good), SEEK_SET) < 0) {
    fail("cannot be written");
  }
}

Checkpoint::~Checkpoint() {
  if (fd_ >= 0) ::close(fd_);
}

void Checkpoint::add(int item, const std::string& bytes) {
  const std::int32_t n = item;
  const std::uint64_t length = bytes.size();
  std::string record;
  record.append(reinterpret_cast<const char*>(&n), sizeof n);
  record.append(reinterpret_cast<const char*>(&length), sizeof length);
  record.append(bytes);
  const std::uint64_t sum = fnv1a(record);
  record.append(reinterpret_cast<const char*>(&sum), sizeof sum);
  // The lock spans write and sync, so records from different threads do not interleave.
  const std::lock_guard<std::mutex> lock(writing_);
  if (!write_all(fd_, record.data(), record.size()) || ::fdatasync(fd_) != 0) {
    throw Failure(
        Phase::kWriting, {},
        "the checkpoint \"" + name_ + "\" cannot be written: " + system_error_text(errno));
  }
}

void Checkpoint::remove() {
  // Only the regular file this run opened goes: a link to it stays.
  struct stat open {}, named {};
  // Needs the descriptor still open: device and inode numbers show whether the path still names
  // the file this run opened.
  const bool ours = fd_ >= 0 && ::fstat(fd_, &open) == 0 && ::lstat(path_.c_str(), &named) == 0 &&
                    S_ISREG(named.st_mode) && named.st_dev == open.st_dev &&
                    named.st_ino == open.st_ino;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (ours) ::unlink(path_.c_str());
}

}  // namespace korva::plan
