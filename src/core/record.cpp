// Formatted records: layout parsing, output editing, fixed-format and
// list-directed input. The output follows gfortran in every detail the
// Fortran notation leaves to the processor:
//  - F and E round the exact binary value to the decimals asked for, halves
//    to even (the C library's correctly rounded conversion, as gfortran uses);
//  - a negative value that rounds to zero keeps its minus sign ("-0.00");
//  - the leading "0" before the decimal point is dropped when the field is
//    too narrow for it ("-.50" in F4.2), but never in a field without
//    decimals ("0." cannot become ".");
//  - E writes "0.dddE+xx", and for exponents beyond 99 "0.ddd+xxx";
//  - blanks of an nX are only written when something follows them in the
//    same record;
//  - when the values run out, output stops at the next data descriptor or
//    colon; texts, blanks and slashes before it are still written.
#include "core/record.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <istream>
#include <stdexcept>

namespace korva::rec {

struct Item {
  enum class Kind { kText, kSlash, kColon, kSkip, kInt, kFixed, kExp, kChar, kGroup };
  Kind kind = Kind::kText;
  long repeat = 1;
  int w = 0;   // field width (-1 for A without width); blanks for nX
  int d = -1;  // decimals of F and E, minimum digits of I (-1: none)
  std::string text;
  std::vector<std::unique_ptr<Item>> items;  // members of a group

  bool is_data() const {
    return kind == Kind::kInt || kind == Kind::kFixed || kind == Kind::kExp || kind == Kind::kChar;
  }
};

namespace {

using Items = std::vector<std::unique_ptr<Item>>;

// ---------------------------------------------------------------------------
// Layout parsing

class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  Items parse() {
    skip_blanks();
    expect('(');
    Items items = list();
    expect(')');
    skip_blanks();
    if (pos_ != s_.size()) fail("text after the closing parenthesis");
    return items;
  }

 private:
  [[noreturn]] void fail(const std::string& why) const {
    throw std::invalid_argument("layout " + std::string(s_) + ": " + why + " at column " +
                                std::to_string(pos_ + 1));
  }

  void skip_blanks() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
  }

  char peek() {
    skip_blanks();
    return pos_ < s_.size() ? s_[pos_] : '\0';
  }

  void expect(char c) {
    if (peek() != c) fail(std::string("expected '") + c + "'");
    ++pos_;
  }

  static char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
  static bool digit(char c) { return c >= '0' && c <= '9'; }

  // An unsigned number; -1 when none is there.
  long number() {
    skip_blanks();
    if (pos_ >= s_.size() || !digit(s_[pos_])) return -1;
    long v = 0;
    while (pos_ < s_.size() && (digit(s_[pos_]) || s_[pos_] == ' ')) {
      if (s_[pos_] != ' ') {
        v = v * 10 + (s_[pos_] - '0');
        if (v > 1000000000L) fail("number too large");
      }
      ++pos_;
    }
    return v;
  }

  // Elements separated by commas; a comma may be left out next to '/' and ':'
  // and between a text and what follows (as Fortran compilers accept).
  Items list() {
    Items items;
    bool need_item = false;  // after a comma
    while (true) {
      char c = peek();
      if (c == ')') {
        if (need_item) fail("missing descriptor after ','");
        return items;
      }
      if (c == '\0') fail("missing ')'");
      if (c == ',') {
        if (items.empty() || need_item) fail("empty descriptor");
        ++pos_;
        need_item = true;
        continue;
      }
      items.push_back(element());
      need_item = false;
    }
  }

  std::unique_ptr<Item> element() {
    auto item = std::make_unique<Item>();
    long n = number();
    char c = upper(peek());
    if (c == '"' || c == '\'') {
      if (n >= 0) fail("repeat count before a text");
      item->kind = Item::Kind::kText;
      item->text = quoted(c);
      return item;
    }
    if (n == 0) fail("zero repeat count");
    ++pos_;
    switch (c) {
      case '(':
        item->kind = Item::Kind::kGroup;
        item->repeat = n > 0 ? n : 1;
        item->items = list();
        expect(')');
        return item;
      case '/':
        item->kind = Item::Kind::kSlash;
        item->repeat = n > 0 ? n : 1;
        return item;
      case ':':
        if (n >= 0) fail("repeat count before ':'");
        item->kind = Item::Kind::kColon;
        return item;
      case 'X':
        item->kind = Item::Kind::kSkip;
        item->w = static_cast<int>(n > 0 ? n : 1);
        return item;
      default:
        break;
    }
    item->repeat = n > 0 ? n : 1;
    if (c == 'A') {
      item->kind = Item::Kind::kChar;
      long w = number();
      if (w == 0) fail("zero width");
      item->w = static_cast<int>(w);  // -1: the text's own length
      return item;
    }
    if (c != 'I' && c != 'F' && c != 'E') {
      --pos_;
      fail("unknown descriptor");
    }
    long w = number();
    if (w < 0) fail("missing field width");
    item->w = static_cast<int>(w);
    long d = -1;
    if (peek() == '.') {
      ++pos_;
      d = number();
      if (d < 0) fail("missing digits after '.'");
    }
    item->d = static_cast<int>(d);
    if (c == 'I') {
      item->kind = Item::Kind::kInt;
    } else {
      item->kind = c == 'F' ? Item::Kind::kFixed : Item::Kind::kExp;
      if (w == 0) fail("zero width");
      if (d < 0) fail("missing decimals");
      if (c == 'E' && d == 0) fail("E needs at least one digit");
    }
    return item;
  }

  // A quoted text; a doubled quote stands for one quote character.
  std::string quoted(char q) {
    ++pos_;
    std::string t;
    while (true) {
      if (pos_ >= s_.size()) fail("unterminated text");
      char c = s_[pos_++];
      if (c == q) {
        if (pos_ < s_.size() && s_[pos_] == q) {
          t += q;
          ++pos_;
          continue;
        }
        return t;
      }
      t += c;
    }
  }

  std::string_view s_;
  size_t pos_ = 0;
};

bool has_data(const Items& items) {
  for (const auto& it : items) {
    if (it->is_data()) return true;
    if (it->kind == Item::Kind::kGroup && has_data(it->items)) return true;
  }
  return false;
}

// Output resumes, when the values outrun the layout, at the last group of the
// outermost level (the group whose ')' comes last before the final one), or
// at the start when there is none.
size_t reversion_start(const Items& items) {
  for (size_t i = items.size(); i-- > 0;) {
    if (items[i]->kind == Item::Kind::kGroup) return i;
  }
  return 0;
}

// Walks the descriptors in order. `visit` is called for each single
// descriptor (repeat counts expanded) and returns false to end the walk.
template <class Visit>
bool walk(const Items& items, size_t first, Visit& visit) {
  for (size_t i = first; i < items.size(); ++i) {
    const Item& it = *items[i];
    if (it.kind == Item::Kind::kGroup) {
      for (long r = 0; r < it.repeat; ++r) {
        if (!walk(it.items, 0, visit)) return false;
      }
    } else if (it.is_data() || it.kind == Item::Kind::kSlash) {
      for (long r = 0; r < it.repeat; ++r) {
        if (!visit(it)) return false;
      }
    } else {
      if (!visit(it)) return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Output editing

std::string stars(int w) { return std::string(static_cast<size_t>(w), '*'); }

std::string right(std::string s, int w) {
  if (static_cast<int>(s.size()) > w) return stars(w);
  return std::string(static_cast<size_t>(w) - s.size(), ' ') + s;
}

std::string edit_int(long long v, int w, int m) {
  unsigned long long mag = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : v;
  std::string digits = std::to_string(mag);
  if (m == 0 && v == 0) digits.clear();  // Iw.0 writes a zero as blanks
  if (m > 0 && static_cast<int>(digits.size()) < m) {
    digits.insert(0, static_cast<size_t>(m) - digits.size(), '0');
  }
  if (v < 0) digits.insert(0, 1, '-');
  if (w == 0) return digits;
  return right(digits, w);
}

// NaN and infinities as gfortran writes them.
std::string edit_special(double x, int w) {
  if (std::isnan(x)) return right("NaN", w);
  bool neg = std::signbit(x);
  int room = neg ? w - 1 : w;
  std::string s = room >= 8 ? "Infinity" : "Inf";
  if (neg) s.insert(0, 1, '-');
  return right(s, w);
}

std::string c_format(const char* fmt, int prec, double x) {
  int n = std::snprintf(nullptr, 0, fmt, prec, x);
  std::string s(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(s.data(), s.size(), fmt, prec, x);
  s.resize(static_cast<size_t>(n));
  return s;
}

// The digits of "%.*f" for a finite ax >= 0, correctly rounded (halves to
// even on the exact binary value, as the C library does), by integer
// arithmetic: ax = m 2^e, so ax 10^d = m 10^d 2^e is rounded once. Returns
// false when the value is too large for 128 bits; the caller then asks the
// C library. Listings and diagrams write hundreds of thousands of numbers,
// and this is many times faster than the general conversion.
bool fixed_digits(double ax, int d, std::string& out) {
  if (d > 15) return false;
  int e2 = 0;
  const double frac = std::frexp(ax, &e2);  // ax = frac 2^e2, 0.5 <= frac < 1
  __extension__ typedef unsigned __int128 u128;
  const auto m = static_cast<std::uint64_t>(std::ldexp(frac, 53));  // exact
  const int e = e2 - 53;                                            // ax = m 2^e
  u128 pow10 = 1;
  for (int i = 0; i < d; ++i) pow10 *= 10;
  u128 n = static_cast<u128>(m) * pow10;  // below 2^53 10^15 < 2^103
  u128 q = 0;
  if (e >= 0) {
    if (e > 20) return false;  // keeps n 2^e below 2^124
    q = n << e;
  } else if (-e < 120) {
    const int sh = -e;
    q = n >> sh;
    const u128 rem = n - (q << sh);
    const u128 half = static_cast<u128>(1) << (sh - 1);
    if (rem > half || (rem == half && (q & 1) != 0)) ++q;
  }  // else ax 10^d < 2^103 / 2^120: rounds to 0
  char buf[48];
  int len = 0;
  do {
    buf[len++] = static_cast<char>('0' + static_cast<int>(q % 10));
    q /= 10;
  } while (q != 0);
  while (len < d + 1) buf[len++] = '0';
  out.clear();
  for (int i = len - 1; i >= 0; --i) {
    out += buf[i];
    if (i == d && d > 0) out += '.';
  }
  return true;
}

std::string edit_fixed(double x, int w, int d) {
  if (!std::isfinite(x)) return edit_special(x, w);
  bool neg = std::signbit(x);
  std::string s;
  if (!fixed_digits(std::fabs(x), d, s)) s = c_format("%.*f", d, std::fabs(x));
  if (d == 0) s += '.';
  int len = static_cast<int>(s.size()) + (neg ? 1 : 0);
  if (len > w && d > 0 && s[0] == '0') {
    s.erase(0, 1);
    --len;
  }
  if (len > w) return stars(w);
  if (neg) s.insert(0, 1, '-');
  return right(s, w);
}

std::string edit_exp(double x, int w, int d) {
  if (!std::isfinite(x)) return edit_special(x, w);
  bool neg = std::signbit(x);
  std::string digits;
  int e = 0;
  if (x == 0) {
    digits.assign(static_cast<size_t>(d), '0');
  } else {
    // "d.ddde+xx": the digits rounded once, then shifted behind the point.
    std::string s = c_format("%.*e", d - 1, std::fabs(x));
    size_t epos = s.find('e');
    digits = s.substr(0, 1) + (d > 1 ? s.substr(2, epos - 2) : std::string());
    e = std::atoi(s.c_str() + epos + 1) + 1;
  }
  std::string exp;
  int ae = e < 0 ? -e : e;
  if (ae <= 99) {
    exp = std::string("E") + (e < 0 ? '-' : '+') + (ae < 10 ? "0" : "") + std::to_string(ae);
  } else if (ae <= 999) {
    exp = std::string(1, e < 0 ? '-' : '+') + std::to_string(ae);
  } else {
    return stars(w);
  }
  std::string s = "0." + digits + exp;
  int len = static_cast<int>(s.size()) + (neg ? 1 : 0);
  if (len > w) {
    s.erase(0, 1);
    --len;
  }
  if (len > w) return stars(w);
  if (neg) s.insert(0, 1, '-');
  return right(s, w);
}

std::string edit_char(std::string_view t, int w) {
  if (w < 0) return std::string(t);
  size_t uw = static_cast<size_t>(w);
  if (t.size() >= uw) return std::string(t.substr(0, uw));
  return std::string(uw - t.size(), ' ') + std::string(t);
}

[[noreturn]] void type_mismatch(const char* what) {
  throw std::invalid_argument(std::string("record layout: ") + what);
}

struct Writer {
  std::span<const Value> values;
  size_t next = 0;
  std::string out;
  std::string record;
  size_t pending = 0;  // blanks of nX not yet written

  void put(const std::string& s) {
    record.append(pending, ' ');
    pending = 0;
    record += s;
  }
  void end_record() {
    out += record;
    out += '\n';
    record.clear();
    pending = 0;
  }

  bool operator()(const Item& it) {
    switch (it.kind) {
      case Item::Kind::kText:
        put(it.text);
        return true;
      case Item::Kind::kSlash:
        end_record();
        return true;
      case Item::Kind::kColon:
        return next < values.size();
      case Item::Kind::kSkip:
        pending += static_cast<size_t>(it.w);
        return true;
      default:
        break;
    }
    if (next >= values.size()) return false;
    const Value& v = values[next++];
    if (it.kind == Item::Kind::kInt) {
      const long long* p = std::get_if<long long>(&v);
      if (!p) type_mismatch("I needs an integer");
      put(edit_int(*p, it.w, it.d));
    } else if (it.kind == Item::Kind::kChar) {
      const std::string_view* p = std::get_if<std::string_view>(&v);
      if (!p) type_mismatch("A needs a text");
      put(edit_char(*p, it.w));
    } else {
      double x;
      if (const float* f = std::get_if<float>(&v)) {
        x = *f;
      } else if (const double* g = std::get_if<double>(&v)) {
        x = *g;
      } else {
        type_mismatch("F and E need a real");
      }
      put(it.kind == Item::Kind::kFixed ? edit_fixed(x, it.w, it.d) : edit_exp(x, it.w, it.d));
    }
    return true;
  }
};

// ---------------------------------------------------------------------------
// Number conversion shared by both kinds of input

// Digits and decimal exponent of a number; the value is digits x 10^exp10.
// Only the first kMaxDigits significant digits are kept, the rest reduced to
// one sticky digit: enough for a correctly rounded float, and linear in time
// for any length of input.
struct Decimal {
  static constexpr size_t kMaxDigits = 800;
  bool neg = false;
  std::string digits;  // significant digits, no leading zeros
  long long exp10 = 0;
  bool sticky = false;

  void add_digit(char c, bool after_point) {
    if (digits.empty() && c == '0') {
      if (after_point) --exp10;
      return;
    }
    if (digits.size() < kMaxDigits) {
      digits += c;
      if (after_point) --exp10;
    } else {
      if (c != '0') sticky = true;
      if (!after_point) ++exp10;
    }
  }
};

long long saturating_add(long long a, long long b) {
  constexpr long long kLim = 1000000000LL;
  long long s = a + b;
  if (s > kLim) return kLim;
  if (s < -kLim) return -kLim;
  return s;
}

// Converts to the nearest float; false when the value is beyond the float
// range (the result would be an infinity). Values below the smallest float
// become 0 or a subnormal, as with any Fortran read.
bool to_float(Decimal dec, float& out) {
  if (dec.digits.empty()) {
    out = dec.neg ? -0.0f : 0.0f;
    return true;
  }
  long long mag = static_cast<long long>(dec.digits.size()) + dec.exp10;
  if (mag > 60) return false;
  if (mag < -400) {
    out = dec.neg ? -0.0f : 0.0f;
    return true;
  }
  std::string s = dec.neg ? "-" : "";
  s += dec.digits;
  if (dec.sticky) {
    s += '1';
    --dec.exp10;
  }
  s += 'e';
  s += std::to_string(dec.exp10);
  errno = 0;
  char* end = nullptr;
  float v = std::strtof(s.c_str(), &end);
  if (!std::isfinite(v)) return false;
  out = v;
  return true;
}

bool is_exp_letter(char c) {
  return c == 'e' || c == 'E' || c == 'd' || c == 'D' || c == 'q' || c == 'Q';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Exponent digits (at least one, saturating). Returns false on a bad form.
bool parse_exponent(std::string_view s, size_t& i, long long& e) {
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  if (i >= s.size() || !is_digit(s[i])) return false;
  long long v = 0;
  while (i < s.size() && is_digit(s[i])) {
    v = std::min(v * 10 + (s[i] - '0'), 1000000000LL);
    ++i;
  }
  e = neg ? -v : v;
  return true;
}

// An integer: optional sign and at least one digit, nothing else.
bool parse_int(std::string_view s, int& out) {
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  if (i >= s.size()) return false;
  long long v = 0;
  for (; i < s.size(); ++i) {
    if (!is_digit(s[i])) return false;
    v = v * 10 + (s[i] - '0');
    if (v > static_cast<long long>(INT_MAX) + 1) return false;
  }
  if (neg) v = -v;
  if (v > INT_MAX || v < INT_MIN) return false;
  out = static_cast<int>(v);
  return true;
}

// A real: sign, digits with at most one point, then an optional exponent
// written with E, D or Q and an optional sign, or with a sign alone
// ("1.5-3"). `implied` decimals apply when there is no point. With
// `empty_mantissa_ok` a field without any digit reads as zero (fixed input).
bool parse_real(std::string_view s, int implied, bool empty_mantissa_ok, float& out) {
  Decimal dec;
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) dec.neg = s[i++] == '-';
  bool point = false;
  bool any = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (is_digit(c)) {
      dec.add_digit(c, point);
      any = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!any && !empty_mantissa_ok) return false;
  if (!any) dec.neg = false;  // a field without digits is +0 (as gfortran)
  long long e = 0;
  if (i < s.size()) {
    if (is_exp_letter(s[i])) {
      ++i;
      if (!parse_exponent(s, i, e)) return false;
    } else if (s[i] == '+' || s[i] == '-') {
      if (!parse_exponent(s, i, e)) return false;
    } else {
      return false;
    }
    if (i != s.size()) return false;
  }
  if (!point) dec.exp10 -= implied;
  dec.exp10 = saturating_add(dec.exp10, e);
  return to_float(dec, out);
}

// ---------------------------------------------------------------------------
// Fixed-format input

struct Reader {
  std::string_view record;
  std::span<const Layout::Target> targets;
  size_t pos = 0;
  size_t next = 0;
  int status = 0;

  // The w characters of the field, blank-padded past the end of the record.
  std::string field(size_t w) {
    std::string f;
    if (pos < record.size()) f = std::string(record.substr(pos, w));
    pos += w;
    f.resize(w, ' ');
    return f;
  }

  bool operator()(const Item& it) {
    switch (it.kind) {
      case Item::Kind::kSkip:
        pos += static_cast<size_t>(it.w);
        return true;
      case Item::Kind::kColon:
        return next < targets.size();
      case Item::Kind::kText:
        type_mismatch("a text cannot be read");
      case Item::Kind::kSlash:
        // A further record would be needed: there is none.
        if (next < targets.size()) status = -1;
        return false;
      default:
        break;
    }
    if (next >= targets.size()) return false;
    const Layout::Target& t = targets[next++];
    if (it.kind == Item::Kind::kChar) {
      std::string* const* p = std::get_if<std::string*>(&t);
      if (!p) type_mismatch("A needs a text target");
      if (it.w < 0) {
        **p = pos < record.size() ? std::string(record.substr(pos)) : std::string();
        pos = record.size();
      } else {
        **p = field(static_cast<size_t>(it.w));
      }
      return true;
    }
    std::string f = field(static_cast<size_t>(it.w));
    std::string packed;  // blanks in numeric fields are ignored
    for (char c : f) {
      if (c != ' ') packed += c;
    }
    if (it.kind == Item::Kind::kInt) {
      int* const* p = std::get_if<int*>(&t);
      if (!p) type_mismatch("I needs an integer target");
      int v = 0;
      if (!packed.empty() && !parse_int(packed, v)) {
        status = 1;
        return false;
      }
      **p = v;
      return true;
    }
    float* const* p = std::get_if<float*>(&t);
    if (!p) type_mismatch("F and E need a real target");
    float v = 0;
    if (!parse_real(packed, it.d, true, v)) {
      status = 1;
      return false;
    }
    **p = v;
    return true;
  }
};

// ---------------------------------------------------------------------------
// List-directed input

// One list-directed read, value by value. `fetch` gives the next record: 0,
// or the status that ends the read. The state (position, a pending repeat
// r*value, a '/' that ended the list) carries over from value to value.
class FreeScanner {
 public:
  explicit FreeScanner(std::function<int(std::string&)> fetch) : fetch_(std::move(fetch)) {}

  int next(const FreeTarget& target) {
    if (!started_) {
      started_ = true;
      const int st = fetch_(rec_);
      if (st != 0) return finish(st);
    }
    if (status_ != 0) return status_;
    if (ended_) return 0;  // after '/': the target keeps its value
    if (pending_ > 0) {
      --pending_;
      if (!pending_null_ && !assign(pending_tok_, target)) return finish(1);
      return 0;
    }
    int st = skip_white();
    if (st != 0) return finish(st);
    if (after_value_ && rec_[pos_] == ',') {
      ++pos_;
      st = skip_white();
      if (st != 0) return finish(st);
    }
    after_value_ = false;
    const char c = rec_[pos_];
    if (c == ',') {  // a null value: the target keeps its value
      ++pos_;
      return 0;
    }
    if (c == '/') {
      ended_ = true;
      return 0;
    }
    const size_t start = pos_;
    while (pos_ < rec_.size() && !separator(rec_[pos_])) ++pos_;
    std::string_view tok(rec_.data() + start, pos_ - start);
    after_value_ = true;
    const size_t star = tok.find('*');
    if (star == std::string_view::npos) {
      return assign(tok, target) ? 0 : finish(1);
    }
    const long long count = repeat_count(tok.substr(0, star));
    if (count <= 0) return finish(1);
    tok = tok.substr(star + 1);
    pending_null_ = tok.empty();  // r* : r null values
    pending_tok_.assign(tok);
    pending_ = count - 1;
    if (!pending_null_ && !assign(tok, target)) return finish(1);
    return 0;
  }

 private:
  int finish(int st) {
    status_ = st;
    return st;
  }

  static bool separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '/'; }

  // Moves to the next character that is not a blank, taking new records as
  // needed (a record end counts as a blank).
  int skip_white() {
    while (true) {
      while (pos_ < rec_.size() && (rec_[pos_] == ' ' || rec_[pos_] == '\t')) ++pos_;
      if (pos_ < rec_.size()) return 0;
      const int st = fetch_(rec_);
      if (st != 0) return st;
      pos_ = 0;
    }
  }

  static long long repeat_count(std::string_view r) {
    if (r.empty()) return 0;
    long long v = 0;
    for (char c : r) {
      if (!is_digit(c)) return 0;
      v = v * 10 + (c - '0');
      if (v > 1000000000LL) v = 1000000000LL;
    }
    return v;
  }

  static bool assign(std::string_view tok, const FreeTarget& t) {
    if (int* const* p = std::get_if<int*>(&t)) {
      int v;
      if (!parse_int(tok, v)) return false;
      **p = v;
      return true;
    }
    float v;
    if (!parse_real(tok, 0, false, v)) return false;
    *std::get<float*>(t) = v;
    return true;
  }

  std::function<int(std::string&)> fetch_;
  std::string rec_;
  size_t pos_ = 0;
  bool started_ = false;
  bool after_value_ = false;  // a value was read; its separator may follow
  bool ended_ = false;
  int status_ = 0;
  long long pending_ = 0;
  bool pending_null_ = false;
  std::string pending_tok_;
};

int read_all(FreeScanner& scanner, std::span<const FreeTarget> targets) {
  for (const FreeTarget& t : targets) {
    const int st = scanner.next(t);
    if (st != 0) return st;
  }
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------

Layout::Layout(std::string_view text) : items_(Parser(text).parse()) {}

namespace {

std::string joined_layout(std::initializer_list<std::string_view> pieces) {
  std::string text = "( ";
  const char* separator = "";
  for (const std::string_view piece : pieces) {
    text.append(separator).append(piece);
    separator = ", ";
  }
  return text + " )";
}

}  // namespace

Layout Layout::of_pieces(std::initializer_list<std::string_view> pieces) {
  return Layout(joined_layout(pieces));
}
Layout::~Layout() = default;
Layout::Layout(Layout&&) noexcept = default;
Layout& Layout::operator=(Layout&&) noexcept = default;

std::string Layout::write(std::span<const Value> values) const {
  Writer wr;
  wr.values = values;
  if (walk(items_, 0, wr) && wr.next < values.size()) {
    const size_t rev = reversion_start(items_);
    bool takes_values = false;
    for (size_t i = rev; i < items_.size(); ++i) {
      const Item& it = *items_[i];
      if (it.is_data() || (it.kind == Item::Kind::kGroup && has_data(it.items))) {
        takes_values = true;
      }
    }
    if (!takes_values) {
      throw std::invalid_argument("record layout: values left but no descriptor takes them");
    }
    while (wr.next < values.size()) {
      wr.end_record();
      if (!walk(items_, rev, wr)) break;
    }
  }
  wr.end_record();
  return std::move(wr.out);
}

int Layout::read(std::string_view record, std::span<const Target> targets) const {
  Reader rd;
  rd.record = record;
  rd.targets = targets;
  if (walk(items_, 0, rd) && rd.next < targets.size()) {
    // The layout is used up: the remaining values would need another record.
    return -1;
  }
  return rd.status;
}

std::string file_name(const std::string& text) {
  const auto end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

void left_adjust(std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos || first == 0) return;
  const std::size_t length = text.size();
  text.erase(0, first);
  text.append(length - text.size(), ' ');
}

RecordFile::RecordFile(std::istream& in) : in_(&in) {}

int RecordFile::next(std::string& line) {
  if (replay_) {
    replay_ = false;
    line = last_;
    return 0;
  }
  line.clear();
  if (failure_ != ReadFailure::none) return 1;
  // getline stores at most kMaxRecord characters and stops with failbit,
  // the newline not reached, on a longer record; gcount counts the newline
  // when it was taken.
  buf_.resize(kMaxRecord + 1);
  in_->getline(buf_.data(), static_cast<std::streamsize>(buf_.size()));
  const auto got = static_cast<std::size_t>(in_->gcount());
  if (in_->bad()) {
    failure_ = ReadFailure::io_error;
    return 1;
  }
  const bool at_end = in_->eof();
  if (in_->fail()) {
    if (at_end && got == 0) return -1;  // the end of the input
    failure_ = ReadFailure::record_too_long;
    return 1;
  }
  line.assign(buf_.data(), at_end ? got : got - 1);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // A UTF-8 byte-order mark before the first record (an editor's mark, not
  // text) is dropped.
  if (!have_last_ && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
  ++records_;
  last_ = line;
  have_last_ = true;
  if (kept_ != nullptr) kept_->push_back(line);
  return 0;
}

void RecordFile::back() {
  if (have_last_) replay_ = true;
}

struct FreeRead::Impl {
  explicit Impl(RecordFile& file) : scanner([&file](std::string& rec) { return file.next(rec); }) {}
  FreeScanner scanner;
};

FreeRead::FreeRead(RecordFile& file) : impl_(std::make_unique<Impl>(file)) {}
FreeRead::~FreeRead() = default;

int FreeRead::get(FreeTarget target) { return impl_->scanner.next(target); }

int read_free(RecordFile& file, std::span<const FreeTarget> targets) {
  FreeScanner scanner([&file](std::string& rec) { return file.next(rec); });
  return read_all(scanner, targets);
}

int read_free(std::string_view text, std::span<const FreeTarget> targets) {
  bool given = false;
  FreeScanner scanner([&](std::string& rec) {
    if (given) return -1;
    given = true;
    rec.assign(text);
    return 0;
  });
  return read_all(scanner, targets);
}

}  // namespace korva::rec
