// korva: multiple-diffraction events and psi-scan profiles of one primary
// reflection. Reads the input deck from the file named on the command line
// or from standard input, and writes the listing to standard output.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

#include "core/fd_stream.hpp"
#include "core/staged_file.hpp"
#include "core/write_signals.hpp"
#include "run/command_line.hpp"
#include "run/korva.hpp"

namespace {

// The deck file of the command line, open for reading; -1 after a line on
// standard error when it cannot be read (a folder is refused here, where
// its read would fail later).
int open_deck(const std::string& name) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat s {};
  int error = fd < 0 ? errno : 0;
  if (fd >= 0 && ::fstat(fd, &s) == 0 && S_ISDIR(s.st_mode)) error = EISDIR;
  if (error == 0) return fd;
  if (fd >= 0) ::close(fd);
  std::cerr << "korva: cannot read the deck \"" << name << "\": " << korva::system_error_text(error)
            << "\n";
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  korva::CommandLine cl;
  if (auto done = korva::parse_command_line(argc, argv, cl, std::cout, std::cerr)) {
    if (std::cout.flush()) return *done;
    std::cerr << "korva: could not write to standard output\n";
    return 1;
  }
  // A listing into a closed pipe is a failed write of the listing, reported
  // as such, not a silent death.
  korva::fail_writes_without_signals();
  korva::install_cleanup_handlers();
  int deck_fd = STDIN_FILENO;
  if (!cl.deck.empty() && (deck_fd = open_deck(cl.deck)) < 0) return 1;
  korva::FdReader deck_buf(deck_fd);
  std::istream deck(&deck_buf);
  korva::FdWriter out(STDOUT_FILENO);
  std::ostream listing(&out);
  korva::RunStreams io{deck, listing, std::cerr};
  io.files.deck = korva::descriptor_id(deck_fd);
  io.files.deck_named = !cl.deck.empty();
  io.files.listing = korva::descriptor_id(STDOUT_FILENO);
  io.results = cl.results;
  io.errors_terminal = ::isatty(STDERR_FILENO) == 1;
  korva::FileNames names;
  return korva::korva(io, names, korva::system_clock());
}
