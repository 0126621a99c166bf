#include "output/plot/postscript.hpp"

#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <ostream>
#include <vector>

#include "core/record.hpp"
#include "core/state.hpp"

namespace korva {

namespace {

constexpr float k = kPointsPerCm;

void put(Plotter& p, const std::string& records) {
  if (!p.ended) p.ps << records;
}

void move_f8(Plotter& p, float x, float y) {
  static const rec::Layout m(R"((2F8.1, " m"))");
  put(p, m(k * x, k * y));
}

void move_f6(Plotter& p, float x, float y) {
  static const rec::Layout m(R"((2F6.1, " m"))");
  put(p, m(k * x, k * y));
}

void rotate(Plotter& p, float angle) {
  static const rec::Layout r(R"((" ", F7.2, " rotate"))");
  put(p, r(angle));
}

// The text of a show: "(" + text + ") s", with the special characters
// escaped, cut into records of at most `width` characters. An escape pair
// is never split over two records (a backslash at the end of a line would
// join the lines and lose the escape).
void show(Plotter& p, std::string_view text, size_t width) {
  std::vector<std::string> units;
  units.emplace_back("(");
  for (char ch : text) units.push_back(ps_escape(std::string_view(&ch, 1)));
  units.emplace_back(")");
  units.emplace_back(" ");
  units.emplace_back("s");
  std::string out, record;
  for (const std::string& u : units) {
    if (record.size() + u.size() > width) {
      out += record + '\n';
      record.clear();
    }
    record += u;
  }
  out += record + '\n';
  put(p, out);
}

// The first n characters of text, blank-padded to n.
std::string first(std::string_view text, int n) {
  std::string s(text.substr(0, std::min<size_t>(text.size(), n < 0 ? 0 : n)));
  if (n > 0) s.resize(static_cast<size_t>(n), ' ');
  return s;
}

void text_record(Plotter& p, std::string_view text) { put(p, std::string(text) + '\n'); }

void record_a80(Plotter& p, std::string_view text) {
  static const rec::Layout a80("(A80)");
  put(p, a80(text));
}

}  // namespace

std::string ps_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// The page frame of the prolog: the origin moved to (610, 20) points and the
// axes turned by 90 degrees, so that a point (x, y) of the frame lies at
// (610 - y, 20 + x) on the upright page.
constexpr float kFrameX = 610.0f;
constexpr float kFrameY = 20.0f;

// The title as one comment line: surrounding blanks dropped, control
// characters as blanks.
std::string comment_text(std::string_view text) {
  const size_t from = text.find_first_not_of(' ');
  if (from == std::string_view::npos) return {};
  text = text.substr(from, text.find_last_not_of(' ') - from + 1);
  std::string out(text);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return out;
}

void plots(Plotter& p, std::string_view title, const PageExtent& extent) {
  static const rec::Layout a70("(A70)");
  static const rec::Layout a17("(4A17)");
  const auto padded = [](std::string_view s) { return first(s, 70); };
  // Header comments. The bounding box is the extent turned onto the page,
  // widened to whole points.
  text_record(p, "%!PS-Adobe-3.0");
  text_record(p, "%%Creator: korva");
  const std::string t = comment_text(title);
  if (!t.empty()) text_record(p, "%%Title: " + t);
  const auto whole = [](float v) { return std::to_string(std::lround(v)); };
  text_record(p, "%%BoundingBox: " + whole(std::floor(kFrameX - k * extent.y2)) + " " +
                     whole(std::floor(kFrameY + k * extent.x1)) + " " +
                     whole(std::ceil(kFrameX - k * extent.y1)) + " " +
                     whole(std::ceil(kFrameY + k * extent.x2)));
  text_record(p, "%%DocumentMedia: A4 595 842 0 () ()");
  text_record(p, "%%Orientation: Landscape");
  text_record(p, "%%Pages: 1");
  text_record(p, "%%EndComments");
  // The procedure definitions.
  text_record(p, "%%BeginProlog");
  put(p, a17("/m  {moveto} def ", "/l  {lineto} def ", "/s  {show  } def ", "/st {stroke} def "));
  put(p, a70(padded("/rl {rlineto} def")));
  put(p, a70(padded("/s  {show  } def")));
  text_record(p, "%%EndProlog");
  // The page and its landscape frame.
  text_record(p, "%%Page: 1 1");
  put(p, a70(padded("610 20 translate 90 rotate")));
}

void plot(Plotter& p, float x, float y, int ipen) {
  static const rec::Layout draw(R"((2F8.1, " l st "))");
  static const rec::Layout a8("(A8)");
  if (ipen == 3) {
    move_f8(p, x, y);
  } else if (ipen == 2) {
    put(p, draw(k * x, k * y));
  } else if (ipen == 999) {
    put(p, a8("showpage"));
    text_record(p, "%%Trailer");
    text_record(p, "%%EOF");
    p.ps.flush();
    p.ended = true;
  }
}

void symbol(Plotter& p, float x, float y, float /*height*/, std::string_view text, float angle,
            int n) {
  move_f8(p, x, y);
  if (angle > 0) rotate(p, angle);
  show(p, first(text, n), 90);
  if (angle > 0) {
    move_f6(p, x, y);
    rotate(p, -angle);
  }
}

namespace {

// The layout ( "(", <field>, ") s" ) of a number record, parsed once per
// field (a diagram asks for a handful of different ones), for every run of
// the process: diagrams drawn in several threads at once share the list
// under its lock (a layout, once in it, stays where it is).
const rec::Layout& number_layout(const std::string& field) {
  static std::mutex lock;
  static std::map<std::string, rec::Layout> layouts;
  const std::lock_guard<std::mutex> held(lock);
  auto it = layouts.find(field);
  if (it == layouts.end()) {
    it = layouts.emplace(field, rec::Layout("(\"(\", " + field + ", \") s\")")).first;
  }
  return it->second;
}

}  // namespace

void number(Plotter& p, float x, float y, float /*height*/, float value, float /*angle*/,
            int code) {
  move_f6(p, x, y);
  if (code > 0) {
    const int w = code / 10;
    const int d = code % 10;
    // 10^(w-d) as an integer power (0 for a negative exponent).
    long long limit = w - d < 0 ? 0 : 1;
    for (int i = 0; i < w - d; ++i) limit *= 10;
    if (value > static_cast<float>(limit)) {
      static const rec::Layout too_large(R"(("the number is to large"))");
      if (!p.ended) p.listing << too_large();
      return;
    }
    std::string format = "F";
    format += std::to_string(w);
    format += '.';
    format += std::to_string(d);
    put(p, number_layout(format)(value));
  } else {
    const long long iv = std::llround(value);
    int digits = 1;
    for (long long a = std::llabs(iv); a >= 10; a /= 10) ++digits;
    std::string format = "I";
    format += std::to_string(digits + 1);
    put(p, number_layout(format)(iv));
  }
}

void newpen(Plotter& p, int i) {
  static const char* const kColours[] = {" 0 0 0 setrgbcolor", " 1 0 0 setrgbcolor",
                                         " 0 1 0 setrgbcolor", " 0 0 1 setrgbcolor"};
  if (i < 0 || i > 3) return;
  text_record(p, kColours[i]);
  p.colour = i;
}

void dash(Plotter& p, int i) {
  static const char* const kPatterns[] = {"[5 0] 0 setdash", "[5 3] 0 setdash", "[2 3] 0 setdash",
                                          "[6 4 2 4] 0 setdash"};
  if (i < 0 || i > 3) return;
  text_record(p, kPatterns[i]);
  p.dash_pattern = i;
}

void fonts(Plotter& p, float size, std::string_view name) {
  static const rec::Layout f("(A30, I4, A18)");
  const std::string padded = first(name, 20);
  const int points = static_cast<int>(size * k);
  put(p, f("/" + padded + " findfont", points, " scalefont setfont"));
  std::string_view trimmed = padded;
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.remove_suffix(1);
  p.font = std::string(trimmed);
  p.font_points = points;
}

void frame(Plotter& p, int /*pen*/, float x1, float x2, float y1, float y2) {
  static const rec::Layout f(
      R"(("newpath ", 2F6.1, " m  0 ", F6.1, " rl ", F6.1, " 0 rl", " 0 ", F6.1,)"
      R"( " rl closepath ", /, "  0.5 setlinewidth st"))");
  put(p, f(k * x1, k * y1, k * (y2 - y1), k * (x2 - x1), k * (y1 - y2)));
  p.line_width = 0.5f;
}

void transl(Plotter& p, float x, float y) {
  static const rec::Layout t(R"((2F10.2, 2X, "translate"))");
  put(p, t(k * x, k * y));
}

void line(Plotter& p, float dx, std::span<const float> y, int n) {
  static const rec::Layout points(R"((4(2F8.1, " l")))");
  if (n < 1) return;
  move_f8(p, 1.0f, y[0]);
  if (n == 1) put(p, "\n");
  // Written in pieces of whole records (four points each), so that a scan
  // of millions of points never stands in memory as text.
  constexpr int kPiece = 4096;
  std::vector<rec::Value> v;
  v.reserve(2 * kPiece);
  for (int from = 2; from <= n; from += kPiece) {
    v.clear();
    for (int i = from; i <= n && i < from + kPiece; ++i) {
      const float x = 1.0f + static_cast<float>(i - 1) * dx;
      v.emplace_back(k * x);
      v.emplace_back(k * y[static_cast<size_t>(i - 1)]);
    }
    put(p, points.write(v));
    advance(p.progress, p.work_per_point * kPiece);
  }
  text_record(p, "st");
}

void line2(Plotter& p, float dx, std::span<const float> y, int m, int n) {
  static const rec::Layout to(R"((2F8.1, " l"))");
  const int lo = m >= 0 ? 1 : 1 - m;
  const int hi = m >= 0 ? n - m : n;
  bool started = false;
  for (int i = lo; i <= hi; ++i) {
    const float v = y[static_cast<size_t>(i - 1)];
    if (v >= kNotMeasured) continue;
    const float x = 1.0f + static_cast<float>(i - 1 + m) * dx;
    if (!started) {
      move_f8(p, x, v);
      started = true;
    } else {
      put(p, to(k * x, k * v));
    }
  }
  text_record(p, "st");
}

void line1(Plotter& p, std::span<const float> x, std::span<const float> y, float w, int n) {
  static const rec::Layout to(R"((5(2F6.1, " l")))");
  if (n < 1) return;
  // The break: the last point that jumps across the plotting range.
  int s = 0;
  for (int i = 2; i <= n; ++i) {
    if (std::fabs(x[static_cast<size_t>(i - 1)] - x[static_cast<size_t>(i - 2)]) > 0.8f * w) s = i;
  }
  const auto polyline = [&](int from, int to_index) {
    move_f6(p, x[static_cast<size_t>(from - 1)], y[static_cast<size_t>(from - 1)]);
    std::vector<rec::Value> v;
    for (int i = from; i <= to_index; ++i) {
      v.emplace_back(k * x[static_cast<size_t>(i - 1)]);
      v.emplace_back(k * y[static_cast<size_t>(i - 1)]);
    }
    put(p, to.write(v));
    text_record(p, "st");
  };
  if (s == 0) {
    polyline(1, n);
  } else {
    polyline(1, s - 1);
    polyline(s, n);
  }
}

void axis(Plotter& p, float x, float y, std::string_view title, int n, float length,
          float /*unused*/, float start, float step) {
  static const rec::Layout head(R"((2F6.1, " m ", 2F6.1, " l st ", 2F6.1, " m "))");
  static const rec::Layout tick(R"((2F6.1, " l st "))");
  put(p, head(k * x, k * y, k * (x + length), k * y, k * (x - 0.5f + length / 2), k * (y - 1.5f)));
  show(p, first(title, std::abs(n)), 72);
  record_a80(p, "/Courier-Bold findfont [10 0 0 12 0 0] makefont setfont");
  p.font = "Courier-Bold";
  p.font_points = 10;
  for (int i = 0; i <= 20; ++i) {
    const float v = start + static_cast<float>(i) * step;
    const float xt = x + (v - start) / step;
    move_f6(p, xt, y);
    put(p, tick(k * xt, k * (y - 0.3f)));
    if (i % 5 == 0) number(p, xt - 0.95f, y - 0.8f, 0.0f, v, 0.0f, 72);
  }
}

void symbo1(Plotter& p, int a, int b, float drumin) {
  static const char* const kRoman = "/Times-Roman findfont [14 0 0 14 0 0] makefont setfont";
  record_a80(p, kRoman);
  move_f6(p, 22.0f, 3.9f);
  if (a == b) {
    text_record(p, "(All events) s");
  } else if (a > 0) {
    text_record(p, "(Events with I(cps) >) s");
    number(p, 26.0f, 3.9f, 0.0f, drumin, 0.0f, 92);
  } else {
    text_record(p, "(No events) s");
  }
  move_f6(p, 22.0f, 3.3f);
  text_record(p, "(are plotted in the) s");
  move_f6(p, 22.0f, 2.7f);
  text_record(p, "/Symbol findfont [14 0 0 14 0 0] makefont setfont");
  text_record(p, "(y-l) s");
  record_a80(p, kRoman);
  text_record(p, "(-diagram) s");
  p.font = "Times-Roman";
  p.font_points = 14;
}

}  // namespace korva
