// Formatted records against the table written by gfortran
// (tools/record_cases.f90), plus the input statuses and robustness cases the
// table cannot show.
#include "core/record.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace korva::rec {
namespace {

// ---------------------------------------------------------------------------
// The gfortran table

struct Fixture {
  std::vector<std::string> lines;
  size_t pos = 0;

  bool done() const { return pos >= lines.size(); }
  const std::string& peek() const { return lines[pos]; }
  std::string take() { return pos < lines.size() ? lines[pos++] : std::string(); }

  // "KEY rest": returns rest, fails when the key differs.
  std::string field(const std::string& key) {
    std::string l = take();
    if (l.rfind(key + " ", 0) != 0 && l != key) {
      throw std::runtime_error("fixture line " + std::to_string(pos) + ": expected " + key +
                               ", got: " + l);
    }
    return l.size() > key.size() ? l.substr(key.size() + 1) : std::string();
  }
  // "|text|"
  std::string bar() {
    std::string l = take();
    if (l.size() < 2 || l.front() != '|' || l.back() != '|') {
      throw std::runtime_error("fixture line " + std::to_string(pos) + ": expected |...|");
    }
    return l.substr(1, l.size() - 2);
  }
};

Fixture load_fixture() {
  std::ifstream in(std::string(KORVA_FIXTURES) + "/records_gfortran.txt");
  Fixture f;
  std::string line;
  while (std::getline(in, line)) f.lines.push_back(line);
  return f;
}

// A fixture value line: "I 5", "R 3FC00000", "D 3FF8000000000000", "A 3 abc".
// The text of an A line is printed without trailing blanks; its length says
// how many there are.
struct FixValue {
  char kind = 'I';
  long long i = 0;
  std::uint32_t r = 0;
  std::uint64_t d = 0;
  std::string a;
};

FixValue parse_value(const std::string& l) {
  FixValue v;
  v.kind = l.empty() ? '?' : l[0];
  std::string rest = l.size() > 2 ? l.substr(2) : std::string();
  switch (v.kind) {
    case 'I':
      v.i = std::stoll(rest);
      break;
    case 'R':
      v.r = static_cast<std::uint32_t>(std::stoul(rest, nullptr, 16));
      break;
    case 'D':
      v.d = std::stoull(rest, nullptr, 16);
      break;
    case 'A': {
      size_t sp = rest.find(' ');
      size_t len = std::stoul(rest.substr(0, sp));
      v.a = sp == std::string::npos ? std::string() : rest.substr(sp + 1);
      v.a.resize(len, ' ');
      break;
    }
    default:
      throw std::runtime_error("bad fixture value: " + l);
  }
  return v;
}

std::string show(const FixValue& v) {
  char buf[64];
  switch (v.kind) {
    case 'I':
      return "I " + std::to_string(v.i);
    case 'R':
      std::snprintf(buf, sizeof buf, "R %08X (%.9g)", v.r, std::bit_cast<float>(v.r));
      return buf;
    case 'D':
      std::snprintf(buf, sizeof buf, "D %016llX (%.17g)", static_cast<unsigned long long>(v.d),
                    std::bit_cast<double>(v.d));
      return buf;
    default:
      return "A '" + v.a + "'";
  }
}

std::string bars(const std::string& records) {
  std::string out;
  size_t start = 0;
  while (start < records.size()) {
    size_t nl = records.find('\n', start);
    if (nl == std::string::npos) nl = records.size();
    out += "  |" + records.substr(start, nl - start) + "|\n";
    start = nl + 1;
  }
  return out;
}

int sign(int s) { return s > 0 ? 1 : (s < 0 ? -1 : 0); }

struct Counts {
  int write = 0, read = 0, free = 0;
};

std::string run_write_case(Fixture& f, const std::string& name) {
  std::string layout = f.field("LAYOUT");
  int nv = std::stoi(f.field("VALUES"));
  std::deque<std::string> texts;
  std::vector<Value> values;
  std::string listed;
  for (int k = 0; k < nv; ++k) {
    FixValue v = parse_value(f.take());
    listed += "  " + show(v) + "\n";
    switch (v.kind) {
      case 'I':
        values.emplace_back(v.i);
        break;
      case 'R':
        values.emplace_back(std::bit_cast<float>(v.r));
        break;
      case 'D':
        values.emplace_back(std::bit_cast<double>(v.d));
        break;
      default:
        texts.push_back(v.a);
        values.emplace_back(std::string_view(texts.back()));
    }
  }
  int nr = std::stoi(f.field("RECORDS"));
  std::string expected;
  for (int k = 0; k < nr; ++k) expected += f.bar() + "\n";
  std::string got;
  try {
    got = Layout(layout).write(values);
  } catch (const std::exception& e) {
    got = std::string("exception: ") + e.what() + "\n";
  }
  if (got == expected) return "";
  return name + " layout " + layout + "\nvalues:\n" + listed + "expected:\n" + bars(expected) +
         "got:\n" + bars(got);
}

std::string run_read_case(Fixture& f, const std::string& name) {
  std::string layout = f.field("LAYOUT");
  std::string record = f.field("RECORD");
  record = record.substr(1, record.size() - 2);
  int status = std::stoi(f.field("STATUS"));
  int nt = std::stoi(f.field("TARGETS"));
  std::vector<FixValue> want;
  for (int k = 0; k < nt; ++k) want.push_back(parse_value(f.take()));
  std::deque<int> ints;
  std::deque<float> reals;
  std::deque<std::string> texts;
  std::vector<Layout::Target> targets;
  for (const FixValue& v : want) {
    if (v.kind == 'I') targets.emplace_back(&ints.emplace_back(-777));
    if (v.kind == 'R') targets.emplace_back(&reals.emplace_back(-777.0f));
    if (v.kind == 'A') targets.emplace_back(&texts.emplace_back("-777"));
  }
  int got_status = 0;
  try {
    got_status = Layout(layout).read(record, targets);
  } catch (const std::exception& e) {
    return name + " layout " + layout + ": exception " + e.what();
  }
  std::string err;
  if (sign(got_status) != status) {
    err += "  status " + std::to_string(got_status) + ", expected sign " + std::to_string(status) +
           "\n";
  }
  if (status == 0) {
    for (size_t k = 0; k < want.size(); ++k) {
      FixValue g = want[k];
      if (auto p = std::get_if<int*>(&targets[k])) g.i = **p;
      if (auto p = std::get_if<float*>(&targets[k])) g.r = std::bit_cast<std::uint32_t>(**p);
      if (auto p = std::get_if<std::string*>(&targets[k])) g.a = **p;
      if (g.i != want[k].i || g.r != want[k].r || g.a != want[k].a) {
        err += "  target " + std::to_string(k + 1) + ": expected " + show(want[k]) + ", got " +
               show(g) + "\n";
      }
    }
  }
  if (err.empty()) return "";
  return name + " layout " + layout + " record |" + record + "|\n" + err;
}

// One free read: "READ <n> <types>", "STATUS <sign>", the values.
std::string run_free_read(Fixture& f, int (*reader)(void*, std::span<const FreeTarget>),
                          void* src) {
  std::string head = f.field("READ");
  std::string types = head.substr(head.find(' ') + 1);
  int status = std::stoi(f.field("STATUS"));
  std::vector<FixValue> want;
  for (size_t k = 0; k < types.size(); ++k) want.push_back(parse_value(f.take()));
  std::deque<int> ints;
  std::deque<float> reals;
  std::vector<FreeTarget> targets;
  for (char t : types) {
    if (t == 'I') targets.emplace_back(&ints.emplace_back(-777));
    if (t == 'R') targets.emplace_back(&reals.emplace_back(-777.0f));
  }
  int got_status = reader(src, targets);
  std::string err;
  if (sign(got_status) != status) {
    err += "  status " + std::to_string(got_status) + ", expected sign " + std::to_string(status) +
           "\n";
  }
  if (status <= 0) {
    for (size_t k = 0; k < want.size(); ++k) {
      FixValue g = want[k];
      if (auto p = std::get_if<int*>(&targets[k])) g.i = **p;
      if (auto p = std::get_if<float*>(&targets[k])) g.r = std::bit_cast<std::uint32_t>(**p);
      if (g.i != want[k].i || g.r != want[k].r) {
        err += "  value " + std::to_string(k + 1) + ": expected " + show(want[k]) + ", got " +
               show(g) + "\n";
      }
    }
  }
  if (err.empty()) return "";
  return "read of " + types + ":\n" + err;
}

std::string run_free_case(Fixture& f, const std::string& name) {
  std::string err;
  std::string listed;
  if (f.peek().rfind("INTERNAL", 0) == 0) {
    f.take();
    std::string text = f.bar();
    listed = "  |" + text + "|\n";
    auto reader = [](void* src, std::span<const FreeTarget> t) {
      return read_free(*static_cast<std::string*>(src), t);
    };
    while (f.peek() != "END") err += run_free_read(f, reader, &text);
  } else {
    int n = std::stoi(f.field("LINES"));
    std::string all;
    for (int k = 0; k < n; ++k) {
      std::string l = f.bar();
      listed += "  |" + l + "|\n";
      all += l + "\n";
    }
    std::istringstream in(all);
    RecordFile file(in);
    auto reader = [](void* src, std::span<const FreeTarget> t) {
      return read_free(*static_cast<RecordFile*>(src), t);
    };
    while (f.peek() != "END") err += run_free_read(f, reader, &file);
  }
  f.take();
  if (err.empty()) return "";
  return name + " free input:\n" + listed + err;
}

TEST(RecordFixture, EveryGfortranCaseMatches) {
  Fixture f = load_fixture();
  ASSERT_FALSE(f.lines.empty()) << "fixture records_gfortran.txt not found";
  Counts counts;
  std::vector<std::string> failures;
  while (!f.done()) {
    std::string head = f.field("CASE");
    std::string name = "case " + head;
    std::string kind = head.substr(head.find(' ') + 1);
    std::string fail;
    if (kind == "WRITE") {
      ++counts.write;
      fail = run_write_case(f, name);
    } else if (kind == "READ") {
      ++counts.read;
      fail = run_read_case(f, name);
    } else if (kind == "FREE") {
      ++counts.free;
      fail = run_free_case(f, name);
    } else {
      FAIL() << "unknown case kind " << kind;
    }
    if (!fail.empty()) failures.push_back(fail);
  }
  for (const std::string& s : failures) ADD_FAILURE() << s;
  EXPECT_GE(counts.write, 200);
  EXPECT_GE(counts.read, 20);
  EXPECT_GE(counts.free, 20);
}

// ---------------------------------------------------------------------------
// Direct tests

int free_int(std::string_view text, int& v) {
  const FreeTarget t[] = {&v};
  return read_free(text, t);
}
int free_real(std::string_view text, float& v) {
  const FreeTarget t[] = {&v};
  return read_free(text, t);
}

TEST(RecordFree, RefusesWhatIsNotAFiniteNumberOfTheTargetKind) {
  struct Case {
    const char* text;
    bool integer;
  };
  const Case bad[] = {{"NaN", false},       {"nan", false},        {"Inf", false},
                      {"-Infinity", false}, {"1e39", false},       {"-3.5e38", false},
                      {"abc", false},       {"1.5.2", false},      {"1.5e3.0", false},
                      {"3000000000", true}, {"-2147483649", true}, {"1.5", true},
                      {"1e3", true},        {"0x10", true},        {"5;6", true},
                      {"*3", true},         {"2**3", true},        {"Inf", true}};
  for (const Case& c : bad) {
    int i = 7;
    float r = 7.0f;
    int st = c.integer ? free_int(c.text, i) : free_real(c.text, r);
    EXPECT_GT(st, 0) << c.text;
    EXPECT_EQ(i, 7) << c.text;
    EXPECT_EQ(r, 7.0f) << c.text;
  }
}

TEST(RecordFree, EndOfInputIsNegativeAndKeepsWhatWasRead) {
  std::istringstream in("1 2\n\n  \n");
  RecordFile file(in);
  int a = 0, b = 0, c = 0;
  const FreeTarget t[] = {&a, &b, &c};
  EXPECT_LT(read_free(file, t), 0);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(c, 0);
  int d = 0;
  const FreeTarget t1[] = {&d};
  EXPECT_LT(read_free(file, t1), 0);
  EXPECT_LT(read_free(std::string_view(), t1), 0);
  EXPECT_EQ(read_free("/", t1), 0);
}

TEST(RecordFile, StripsCarriageReturnsAndStepsBackOneRecord) {
  std::istringstream in("first\r\nsecond\r\n\r\nlast");
  RecordFile file(in);
  std::string line;
  ASSERT_EQ(file.next(line), 0);
  EXPECT_EQ(line, "first");
  ASSERT_EQ(file.next(line), 0);
  EXPECT_EQ(line, "second");
  file.back();
  ASSERT_EQ(file.next(line), 0);
  EXPECT_EQ(line, "second");
  ASSERT_EQ(file.next(line), 0);
  EXPECT_EQ(line, "");
  ASSERT_EQ(file.next(line), 0);
  EXPECT_EQ(line, "last");
  file.back();
  ASSERT_EQ(file.next(line), 0);
  EXPECT_EQ(line, "last");
  EXPECT_LT(file.next(line), 0);

  // A free read after a step back starts on the record stepped back to.
  std::istringstream in2("12 3\r\n4\r\n");
  RecordFile f2(in2);
  ASSERT_EQ(f2.next(line), 0);
  f2.back();
  int a = 0, b = 0;
  const FreeTarget t[] = {&a, &b};
  EXPECT_EQ(read_free(f2, t), 0);
  EXPECT_EQ(a, 12);
  EXPECT_EQ(b, 3);
  const FreeTarget t1[] = {&a};
  EXPECT_EQ(read_free(f2, t1), 0);
  EXPECT_EQ(a, 4);
}

TEST(RecordFree, LongAndHostileInputIsHandled) {
  const std::string ten_mb(10 * 1024 * 1024, '1');
  int i = 0;
  float r = 0;
  EXPECT_GT(free_int(ten_mb, i), 0);
  EXPECT_GT(free_real(ten_mb, r), 0);
  EXPECT_EQ(free_real(std::string(10 * 1024 * 1024, ' ') + "2.5", r), 0);
  EXPECT_EQ(r, 2.5f);
  EXPECT_EQ(free_real("0." + std::string(10 * 1024 * 1024, '0') + "1", r), 0);
  EXPECT_EQ(r, 0.0f);
  EXPECT_EQ(free_real("1e" + std::string(10000, '9'), r), 1);
  EXPECT_EQ(free_real("1e-" + std::string(10000, '9'), r), 0);
  EXPECT_EQ(r, 0.0f);

  // 400-digit numbers round correctly.
  std::string digits = "1" + std::string(399, '0');
  EXPECT_GT(free_real(digits, r), 0);  // 1e399 overflows a float
  EXPECT_EQ(free_real(digits + "e-399", r), 0);
  EXPECT_EQ(r, 1.0f);
  EXPECT_EQ(free_real("0." + std::string(399, '0') + "1e405", r), 0);
  EXPECT_EQ(r, 1e5f);
  // Just above the midpoint between 1 and the next float, decided by digit 400.
  std::string above = "1.000000059604644775390625" + std::string(380, '0') + "1";
  EXPECT_EQ(free_real(above, r), 0);
  EXPECT_EQ(r, std::nextafter(1.0f, 2.0f));
  std::string at = "1.000000059604644775390625" + std::string(380, '0');
  EXPECT_EQ(free_real(at, r), 0);
  EXPECT_EQ(r, 1.0f);  // the exact midpoint goes to even

  std::mt19937 gen(12345);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int k = 0; k < 200; ++k) {
    std::string junk(1 + k * 37, '\0');
    for (char& c : junk) c = static_cast<char>(byte(gen));
    int a = 0, b = 0;
    float x = 0;
    const FreeTarget t[] = {&a, &x, &b};
    (void)read_free(junk, t);
    std::istringstream in(junk);
    RecordFile file(in);
    while (read_free(file, t) >= 0) {
    }
    std::string s;
    const Layout::Target ft[] = {&s, &x, &a};
    (void)Layout("(A4, F10.4, I1)").read(junk, ft);
  }
}

TEST(RecordFixed, StatusesAndLongRecords) {
  const Layout lay("(A4, 2F10.4, I1)");
  std::string s;
  float a = 0, b = 0;
  int k = 0;
  const Layout::Target t[] = {&s, &a, &b, &k};
  EXPECT_GT(lay.read("Fe    1.0e39", t), 0);  // overflows a float
  EXPECT_GT(lay.read("Fe    Inf", t), 0);     // not a finite number
  EXPECT_GT(lay.read("Fe    NaN", t), 0);
  EXPECT_GT(lay.read("Fe    1.0\t", t), 0);  // a tab is not a blank
  std::string long_record = "Fe  " + std::string(20, ' ') + "3" + std::string(10 << 20, 'z');
  EXPECT_EQ(lay.read(long_record, t), 0);
  EXPECT_EQ(s, "Fe  ");
  EXPECT_EQ(k, 3);

  // Values beyond the layout would need another record: there is none.
  int x = 0, y = 0;
  const Layout::Target two[] = {&x, &y};
  EXPECT_LT(Layout("(I3)").read("  1  2", two), 0);
}

TEST(RecordLayout, MalformedLayoutsAndMisuseAreRefused) {
  const char* bad[] = {"I3",        "(I3",     "(I3))", "(I3,,I4)", "(,I3)",    "(I3,)",
                       "(F8)",      "(E10.0)", "(Q5)",  "(0I3)",    "(3\"x\")", "(\"abc)",
                       "(I3) junk", "(F0.2)",  "(2:)",  "(A0)"};
  for (const char* b : bad) {
    EXPECT_THROW(Layout{b}, std::invalid_argument) << b;
  }
  EXPECT_THROW(Layout("(I3)")(1.5f), std::invalid_argument);
  EXPECT_THROW(Layout("(F8.2)")(1), std::invalid_argument);
  EXPECT_THROW(Layout("(A)")(1), std::invalid_argument);
  EXPECT_THROW(Layout("(\" text only\")")(1), std::invalid_argument);
  EXPECT_THROW(Layout("(I3, (\"x\"))")(1, 2), std::invalid_argument);
}

TEST(RecordLayout, CallOperatorTakesMixedValues) {
  const Layout lay(
      "( /, \" CPU-time since program start:\", I3, 2X, \"hours\", I5, 2X, "
      "\"minutes\", F7.2, 2X, \"seconds\" )");
  EXPECT_EQ(lay(1, 2L, 3.5f),
            "\n CPU-time since program start:  1  hours    2  minutes   3.50  seconds\n");
  const std::string name = "Si";
  EXPECT_EQ(Layout("(A4, \":\", A, 1X, A3, F6.2)")(name, std::string_view("ab"), "xyzw", 2.0),
            "  Si:ab xyz  2.00\n");
}

// A layout in pieces is the layout of the whole text, groups and reversion
// included.
TEST(RecordLayout, PiecesMakeTheLayoutOfTheWhole) {
  const Layout whole(R"(( /, " h k l:", 3I3, /, 2(1X, F6.2), " end", / ))");
  const Layout pieces =
      Layout::of_pieces({R"(/, " h k l:", 3I3)", R"(/, 2(1X, F6.2))", R"(" end", /)"});
  EXPECT_EQ(pieces(1, 2, 3, 1.5f, 2.5f), whole(1, 2, 3, 1.5f, 2.5f));
  EXPECT_EQ(pieces(1, 2, 3, 1.5f, 2.5f), "\n h k l:  1  2  3\n   1.50   2.50 end\n\n");
  EXPECT_EQ(Layout::of_pieces({R"(I2)"})(7), Layout("(I2)")(7));
}

}  // namespace
}  // namespace korva::rec

// Fixed-point output is converted by integer arithmetic; it must give the
// C library's correctly rounded digits for every value, float and double.
TEST(RecordFixed, AgreesWithTheCLibraryOnRandomValues) {
  std::mt19937_64 rng(12345);
  std::uniform_int_distribution<std::uint32_t> bits32;
  std::uniform_int_distribution<int> digits(0, 9);
  int checked = 0;
  for (int n = 0; n < 200000; ++n) {
    float f;
    const std::uint32_t b = bits32(rng);
    std::memcpy(&f, &b, sizeof f);
    if (!std::isfinite(f) || std::fabs(f) > 1e12f) continue;
    const int d = digits(rng);
    const double ax = std::fabs(static_cast<double>(f));
    char want[400];
    std::snprintf(want, sizeof want, "%.*f", d, ax);
    const int w = static_cast<int>(std::strlen(want)) + 1;
    const korva::rec::Layout l("(F" + std::to_string(w) + "." + std::to_string(d) + ")");
    std::string got = l(static_cast<float>(ax));
    got.erase(0, got.find_first_not_of(' '));
    ASSERT_EQ(got, std::string(want) + (d == 0 ? ".\n" : "\n")) << "value " << ax << " d " << d;
    ++checked;
  }
  // ties: exact halves round to even
  const korva::rec::Layout f52("(F5.2)");
  EXPECT_EQ(f52(0.125f), " 0.12\n");
  EXPECT_EQ(f52(0.375f), " 0.38\n");
  EXPECT_EQ(f52(2.5e-3f), " 0.00\n");  // 0.0025 in binary lies below the half
  EXPECT_GT(checked, 100000);
}
