// An input file named on a command line, taken only when it is a regular
// file: a FIFO without a writer would block the run for ever, a device
// (/dev/zero) never ends, a folder cannot be read. The open does not wait
// (O_NONBLOCK) and the kind is taken from the open descriptor itself, so
// that nothing can change between the test and the open.
#pragma once

#include <cstdint>
#include <string>

namespace korva {

// The descriptor of the regular file `name`, opened for reading, or -1 with
// the reason in `why` ("is a folder", "is not a regular file", the
// system's text) and, when given, the open's errno in `open_error` (0 when
// the file opened but is of another kind). The caller closes it.
int open_regular_file(const std::string& name, std::string& why, int* open_error = nullptr);

// The whole file, read from the descriptor; false with the reason in `why`
// after a read error ("Input/output error") or when the file holds more
// than `most` bytes.
bool read_whole_file(int fd, std::size_t most, std::string& text, std::string& why);

// The whole regular file `name`: open_regular_file, then read_whole_file.
bool read_regular_file(const std::string& name, std::size_t most, std::string& text,
                       std::string& why);

}  // namespace korva
