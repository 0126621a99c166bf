#include "core/input_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "core/fd_stream.hpp"

namespace korva {

int open_regular_file(const std::string& name, std::string& why, int* open_error) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  const int error = fd < 0 ? errno : 0;
  if (open_error != nullptr) *open_error = error;
  if (fd < 0) {
    why = system_error_text(error);
    return -1;
  }
  struct stat st {};
  int flags = 0;
  if (::fstat(fd, &st) != 0) {
    why = system_error_text(errno);
  } else if (!S_ISREG(st.st_mode)) {
    why = S_ISDIR(st.st_mode) ? "is a folder" : "is not a regular file";
  } else if ((flags = ::fcntl(fd, F_GETFL)) < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    why = system_error_text(errno);
  } else {
    return fd;
  }
  ::close(fd);
  return -1;
}

bool read_whole_file(int fd, std::size_t most, std::string& text, std::string& why) {
  text.clear();
  std::array<char, 65536> buf{};
  for (;;) {
    const ssize_t r = ::read(fd, buf.data(), buf.size());
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      why = system_error_text(errno);
      return false;
    }
    if (r == 0) return true;
    if (text.size() + static_cast<std::size_t>(r) > most) {
      why = "is larger than " + std::to_string(most >> 20) + " MiB";
      return false;
    }
    text.append(buf.data(), static_cast<std::size_t>(r));
  }
}

bool read_regular_file(const std::string& name, std::size_t most, std::string& text,
                       std::string& why) {
  const int fd = open_regular_file(name, why);
  if (fd < 0) return false;
  const bool read = read_whole_file(fd, most, text, why);
  ::close(fd);
  return read;
}

}  // namespace korva
