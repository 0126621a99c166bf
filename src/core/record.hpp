// Formatted records: the one place where the program turns values into listing
// lines and deck or data-file lines into values.
//
// A layout is written as in a Fortran FORMAT statement, e.g.
//   ( /, " UB-matrix:", /, 1(3F12.6) )
// and parsed once into a Layout. Output edit descriptors: Iw, Fw.d, Ew.d, Aw,
// A, nX, quoted text, '/', repeat counts n(...) and nF..., the colon, and
// reversion to the last parenthesised group when the values outrun the
// layout. A number that does not fit its field is written as w asterisks.
// Every detail the notation leaves open (rounding of halves, negative zero,
// E with a zero value, overflowing integers) follows gfortran.
//
// Input: fixed layouts (Aw, Iw, Fw.d, nX) with blanks in numeric fields
// ignored and implied decimals, and list-directed (free-format) reads of a
// list of values across lines. Every read yields a status: 0 success, a
// positive value for an error, a negative value for the end of the input.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korva::rec {

// A value written through a layout. Integers go to I fields, reals to F and
// E fields (a float is formatted as the single-precision number it is), texts
// to A fields.
using Value = std::variant<long long, float, double, std::string_view>;

struct Item;  // one parsed edit descriptor or group (private to record.cpp)

class Layout {
 public:
  // Parses a layout such as "( I3, \" symmetry operators:\" )". A malformed
  // layout is a programming error: std::invalid_argument.
  explicit Layout(std::string_view text);
  // A layout written in pieces, each a list of items without the
  // parentheses (R"(/, " UB-matrix:")"): the layout of the pieces' items in
  // order, "( piece, piece, ... )". A long record is so written as named
  // groups of its lines.
  static Layout of_pieces(std::initializer_list<std::string_view> pieces);
  ~Layout();
  Layout(Layout&&) noexcept;
  Layout& operator=(Layout&&) noexcept;

  // Writes the values through the layout. Returns the records, each ended by
  // '\n' (a layout that ends in '/' ends with an empty record).
  std::string write(std::span<const Value> values) const;

  template <class... A>
  std::string operator()(const A&... a) const {
    const Value v[] = {Value{0LL}, to_value(a)...};
    return write(std::span<const Value>(v + 1, sizeof...(A)));
  }

  // Fixed-format input of one record with this layout (Aw, Iw, Fw.d, nX).
  // Targets are filled in order; a record shorter than the layout is padded
  // with blanks. Returns 0 or a positive error status.
  using Target = std::variant<int*, float*, std::string*>;
  int read(std::string_view record, std::span<const Target> targets) const;

 private:
  static Value to_value(int v) { return Value{static_cast<long long>(v)}; }
  static Value to_value(long v) { return Value{static_cast<long long>(v)}; }
  static Value to_value(long long v) { return Value{v}; }
  static Value to_value(float v) { return Value{v}; }
  static Value to_value(double v) { return Value{v}; }
  static Value to_value(const std::string& v) { return Value{std::string_view(v)}; }
  static Value to_value(std::string_view v) { return Value{v}; }
  static Value to_value(const char* v) { return Value{std::string_view(v)}; }

  std::vector<std::unique_ptr<Item>> items_;
};

// A file name of the deck (a blank-padded text) as the name of the file: the
// text without its trailing blanks; a name of blanks only gives "".
std::string file_name(const std::string& text);

// The same text with its leading blanks moved to its end (its length kept).
void left_adjust(std::string& text);

// A sequential text file read record by record (standard input or a named
// file). Carriage returns at line ends are removed, and so is a UTF-8
// byte-order mark at the start of the first record. A file can step back one
// record, so that the next read returns the previous record again.
//
// The records of the deck and of the data files are short; one longer than
// kMaxRecord characters is refused without holding more of it than that. A
// record too long and a read error of the system end the reading: that
// read and every later one fail with a positive status, and failure() says
// which it was and where.
inline constexpr std::size_t kMaxRecord = 65536;

enum class ReadFailure { none, io_error, record_too_long };

class RecordFile {
 public:
  explicit RecordFile(std::istream& in);
  // Reads the next record into `line`. Returns 0, a negative status at the
  // end of the input, or a positive one after a failure (see above).
  int next(std::string& line);
  // Steps back one record (the last one returned by next()).
  void back();

  ReadFailure failure() const { return failure_; }
  // The number of the record that failed (counted from 1).
  long long failed_record() const { return records_ + 1; }
  // The number of the record last returned by next() (counted from 1; 0
  // before the first), the same again after back().
  long long record() const { return records_; }

  // While `kept` is set, every record read from the input is appended to it
  // too (a record read again after back() is not): the deck reader keeps the
  // records of the line it reads, to quote a line that fails.
  void keep(std::vector<std::string>* kept) { kept_ = kept; }

 private:
  std::istream* in_;
  std::string last_;
  std::string buf_;
  long long records_ = 0;  // records read
  ReadFailure failure_ = ReadFailure::none;
  bool replay_ = false;
  bool have_last_ = false;
  std::vector<std::string>* kept_ = nullptr;
};

// Targets of a free-format read: an integer (must be written without a
// decimal point) or a real.
using FreeTarget = std::variant<int*, float*>;

// List-directed read of targets.size() values, starting on a fresh record and
// taking as many records as needed; the rest of the last record touched is
// skipped. Values are separated by blanks, tabs or commas; r*value repeats a
// value; a value that is not a finite number of the target's kind is an error.
// Returns 0, a positive status on an error, a negative one when the input ends
// before all values are read.
int read_free(RecordFile& file, std::span<const FreeTarget> targets);

// One list-directed read taken value by value, for lists whose length is
// given by an earlier value of the same list. Starts on a fresh record; the
// rest of the last record touched is skipped by the next read of the file.
class FreeRead {
 public:
  explicit FreeRead(RecordFile& file);
  ~FreeRead();
  FreeRead(const FreeRead&) = delete;
  FreeRead& operator=(const FreeRead&) = delete;
  // Reads the next value: 0, a positive status on an error, a negative one
  // at the end of the input. After a failure every later call fails alike.
  int get(FreeTarget target);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The same from one text alone (an internal read): running out of text before
// all values are read is a negative status.
int read_free(std::string_view text, std::span<const FreeTarget> targets);

}  // namespace korva::rec
