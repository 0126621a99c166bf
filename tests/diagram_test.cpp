// The psi-scan diagram of a hand-built run: page coordinates of the scans,
// the records of the text block and the psi-lambda panel, and a rendering in
// Ghostscript when it is installed.
#include "output/diagram.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "output/plot/postscript.hpp"
#include "output/run_state.hpp"
#include "support/text_files.hpp"

namespace korva {
namespace {

namespace fs = std::filesystem;

const std::string kTitle = "Si (222) \\ Cu K-alpha (test)";

fs::path build_dir() { return fs::path(KORVA_BINARY).parent_path(); }

// A silicon 222 run with Cu K-alpha: a profile of three events on a
// baseline, optionally a measured scan with a gap, and three stored events
// of the first pass for the psi-lambda panel.
std::unique_ptr<RunState> silicon_run(bool measured) {
  auto st = std::make_unique<RunState>();
  Deck& d = st->deck;
  d.title = kTitle;
  d.title.resize(80, ' ');
  d.psia = 0;
  d.psie = 20;
  d.zswin = d.zsw = 10;
  d.nnn = 0;
  d.drumin = 100;
  d.hp = d.kp = d.lp = 2;
  d.div_par = d.div_norm = 0.1f;
  d.rb = 5;
  d.eta = 0.01f;
  d.lmeas = measured ? 1 : 0;

  Radiation& r = st->radiation;
  r.lambda1 = 1.540598f;
  r.dlam1 = 0.000306f;
  r.lambda2 = 1.544426f;
  r.dlam2 = 0.000413f;
  r.delta1 = 0.5f * r.lambda1 * r.dlam1;
  r.delta2 = 0.5f * r.lambda2 * r.dlam2;
  r.lamlo = r.lambda1 - r.delta1;
  r.lamhi = r.lambda2 + r.delta2;
  r.radtype = RadiationKind::kTube;
  r.radname = "Cu";

  st->primary.fprim = 47.61f;
  st->primary.phase_deg = 180.0f;
  st->control.timer.clock.now = [] { return DateTime{2024, 3, 7, 9, 5, 30}; };

  Simulation& sim = st->simulation;
  sim.thmean = 28.44f;
  sim.iprim = 150;
  sim.nnear1 = 5;
  sim.nlist1 = 3;
  // Two solutions that meet inside the band (joined), a secondary point that
  // leaves the limiting sphere within the band (weak secondary, fcode 2),
  // and a weak coupling reflection (fcode 3).
  sim.geotab[0] = {0.174533f, 0.40f, 0.4068f, 0.06133f, 0.09f, 0};
  sim.geotab[1] = {-0.7854f, 1.681f, 0.4068f, 1.2823f, 0.5f, 2};
  sim.geotab[2] = {-1.2f, 0.6f, 0.4068f, 0.4f, 0.3f, 3};

  IntensityData& sc = st->scans;
  sc.nstep = 200;
  sc.icalc.assign(201, 0.0f);
  sc.imeas.assign(201, 1e20f);
  const auto lorentz = [](float x, float x0, float w) {
    return 1.0f / (1.0f + ((x - x0) / w) * ((x - x0) / w));
  };
  sim.icmax = 0;
  sim.icmin = 1e9f;
  for (int i = 0; i <= 200; ++i) {
    const float psi = 0.1f * static_cast<float>(i);
    const float v = 150.0f + 800.0f * lorentz(psi, 10.0f, 0.2f) - 60.0f * lorentz(psi, 4.0f, 0.3f) +
                    300.0f * lorentz(psi, 15.5f, 0.15f);
    sc.icalc[static_cast<size_t>(i)] = v;
    sim.icmax = std::max(sim.icmax, v);
    sim.icmin = std::min(sim.icmin, v);
  }
  sim.nevt = 4;
  if (measured) {
    Measured& m = st->measured;
    m.immax = 0;
    m.immin = 1e6f;
    for (int i = 20; i <= 190; ++i) {
      if (i >= 50 && i <= 60) continue;  // a gap in the measurement
      const float v = 0.9f * sc.icalc[static_cast<size_t>(i - 1)] + 5.0f;
      sc.imeas[static_cast<size_t>(i)] = v;
      m.immax = std::max(m.immax, v);
      m.immin = std::min(m.immin, v);
    }
    m.ipmeas = 140;
    st->output.nshift = 1;
  }
  return st;
}

std::vector<std::string> lines(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> r;
  for (std::string s; std::getline(in, s);) r.push_back(s);
  return r;
}

// The drawing's records: the lines without the structuring comments (%%).
std::vector<std::string> records(const fs::path& file) {
  std::vector<std::string> r = lines(file);
  std::erase_if(r, [](const std::string& s) { return s.starts_with("%%"); });
  return r;
}

// Draws the run into build-dir/name.ps and returns its records.
std::vector<std::string> draw(RunState& st, const std::string& name,
                              std::string* listing = nullptr) {
  const fs::path file = build_dir() / (name + ".ps");
  EXPECT_TRUE(st.output.ps.open(file.string())) << st.output.ps.error();
  std::ostringstream list;
  uplot(st, list);
  EXPECT_TRUE(st.output.ps.commit()) << st.output.ps.error();
  if (listing) *listing = list.str();
  return records(file);
}

// The page heights (cm) of the curve whose records run from r[from] (its
// move) to the next "st": "x y m" and "x y l" triples, several to a record,
// in points of 0.1.
std::vector<float> curve_y(const std::vector<std::string>& r, size_t from) {
  std::vector<float> y;
  for (size_t i = from; i < r.size() && r[i] != "st"; ++i) {
    std::istringstream in(r[i]);
    float px, py;
    std::string op;
    while (in >> px >> py >> op) y.push_back(py / kPointsPerCm);
  }
  return y;
}

// The calculated curve: the second move after its "Iprim-calc" label (the
// first places the label's value).
std::vector<float> calculated_curve(const std::vector<std::string>& r) {
  size_t i = std::find(r.begin(), r.end(), "(Iprim-calc\\(cps\\):) s") - r.begin();
  for (int moves = 0; i < r.size(); ++i) {
    if (r[i].ends_with(" m") && ++moves == 2) break;
  }
  return curve_y(r, i);
}

// The measured curve: the records after the red pen.
std::vector<float> measured_curve(const std::vector<std::string>& r) {
  const size_t red = std::find(r.begin(), r.end(), " 1 0 0 setrgbcolor") - r.begin();
  return curve_y(r, red + 1);
}

long count(const std::vector<std::string>& r, const std::string& s) {
  return std::count(r.begin(), r.end(), s);
}

size_t find(const std::vector<std::string>& r, const std::string& s, size_t from = 0) {
  return static_cast<size_t>(std::find(r.begin() + static_cast<long>(from), r.end(), s) -
                             r.begin());
}

// The run's scans and extremes stay as they are: the diagram draws on page
// coordinates of its own.
TEST(Diagram, CalculatedScanFillsTheBoxWithoutMeasuredData) {
  auto st = silicon_run(false);
  const std::vector<float> icalc = st->scans.icalc;
  const float icmax = st->simulation.icmax;
  const auto r = draw(*st, "diagram_calc");
  const std::vector<float> y = calculated_curve(r);
  ASSERT_EQ(y.size(), icalc.size());
  const auto [lo, hi] = std::minmax_element(y.begin(), y.end());
  EXPECT_NEAR(*lo, 4.8f, 0.005f);
  EXPECT_NEAR(*hi, 18.8f, 0.005f);
  EXPECT_EQ(st->scans.icalc, icalc);
  EXPECT_EQ(st->simulation.icmax, icmax);
  EXPECT_EQ(count(r, "(I-calc \\(cps\\)) s"), 1);
  EXPECT_EQ(count(r, "(I-obs \\(cps\\) ) s"), 0);
  EXPECT_EQ(count(r, " 1 0 0 setrgbcolor"), 0);  // no red curve
  EXPECT_EQ(r.back(), "showpage");
}

TEST(Diagram, PlotMaximumCutsOrLowersTheCurve) {
  struct Case {
    float iplotmax;
    float top;  // highest page coordinate of the calculated curve
  };
  for (const Case& c : {Case{500.0f, 18.8f}, Case{2000.0f, 0.0f}}) {
    auto st = silicon_run(false);
    const float icmax = st->simulation.icmax, icmin = st->simulation.icmin;
    st->deck.iplotmax = c.iplotmax;
    const std::vector<float> y = calculated_curve(draw(*st, "diagram_iplotmax"));
    EXPECT_EQ(st->simulation.icmax, icmax);
    const float top = *std::max_element(y.begin(), y.end());
    if (c.top > 0) {
      EXPECT_NEAR(top, c.top, 0.005f);
      EXPECT_GT(std::count(y.begin(), y.end(), top), 1);  // cut flat
    } else {
      EXPECT_NEAR(top, (icmax - icmin) * 14.0f / (c.iplotmax - icmin) + 4.8f, 0.005f);
      EXPECT_LT(top, 18.8f);
    }
  }
}

TEST(Diagram, TextBlockAndTitleRecords) {
  auto st = silicon_run(true);
  const auto r = draw(*st, "diagram_text");
  EXPECT_EQ(r[5], " 0 0 0 setrgbcolor");
  EXPECT_EQ(r[6], "/Times-Bold           findfont  14 scalefont setfont");
  std::string title = "Si \\(222\\) \\\\ Cu K-alpha \\(test\\)";
  title.resize(title.size() + 80 - kTitle.size(), ' ');
  EXPECT_EQ(r[8], "(" + title + ") s");
  EXPECT_EQ(r[10], "    -14.17      0.00  translate");
  EXPECT_EQ(count(r, "( 7 .  3 . 24) s"), 1);
  EXPECT_EQ(count(r, "( 9 .  5 . 30) s"), 1);
  EXPECT_EQ(count(r, "(hkl-prim:) s"), 1);
  EXPECT_EQ(count(r, "( 2) s"), 3);
  EXPECT_EQ(count(r, "(Cu) s"), 1);
  EXPECT_EQ(count(r, "(28.44) s"), 1);
  EXPECT_EQ(count(r, "( 180.00) s"), 1);
  EXPECT_EQ(count(r, "(step-width    ) s"), 1);
  EXPECT_EQ(count(r, "(0.100) s"), 3);  // step width and both divergences
  EXPECT_EQ(count(r, "(without interference term,) s"), 1);
  EXPECT_EQ(count(r, "( 1.0000) s"), 1);  // 0.01 drumin
  EXPECT_EQ(count(r, "(Imax-obs \\(cps\\):) s"), 1);
  EXPECT_EQ(count(r, "/Times-Roman          findfont  11 scalefont setfont"), 1);
  EXPECT_EQ(count(r, "(I-obs \\(cps\\) ) s"), 1);
  EXPECT_EQ(count(r, "(I-calc \\(cps\\)) s"), 1);
  EXPECT_EQ(count(r, "(Events with I(cps) >) s"), 1);  // 3 of 5 near events stored
  EXPECT_EQ(r.back(), "showpage");
}

TEST(Diagram, MeasuredScanInItsPanelAndShifted) {
  auto st = silicon_run(true);
  const float immin = st->measured.immin;
  const std::vector<float> imeas = st->scans.imeas;
  const auto r = draw(*st, "diagram_meas");
  EXPECT_EQ(st->scans.imeas, imeas);  // gaps stay missing, values unscaled
  const std::vector<float> y = measured_curve(r);
  ASSERT_EQ(y.size(), 171u - 11u);  // the measured points, the gap left out
  const auto [lo, hi] = std::minmax_element(y.begin(), y.end());
  EXPECT_NEAR(*lo, 12.8f, 0.005f);
  EXPECT_NEAR(*hi, 19.8f, 0.005f);
  EXPECT_LT(immin, st->measured.ipmeas);
  // The red curve: one move and a line record per measured point, joined over the gap.
  const size_t red = find(r, " 1 0 0 setrgbcolor");
  ASSERT_LT(red, r.size());
  const size_t st_rec = find(r, "st", red);
  EXPECT_EQ(st_rec - red - 1, 171u - 11u);
  EXPECT_EQ(r[st_rec + 1], " 0 0 0 setrgbcolor");
  // The first measured point (element 21, psi 2.0) is drawn one step to the
  // right: x = 1 + 21 dx = 3.1 cm.
  EXPECT_EQ(r[red + 1].substr(0, 8), "    87.9");
}

TEST(Diagram, MeasuredScanWithoutRangeLiesAtThePanelBottom) {
  auto st = silicon_run(true);
  st->measured.immax = st->measured.immin = 400;
  const std::vector<float> y = measured_curve(draw(*st, "diagram_flat"));
  ASSERT_FALSE(y.empty());
  for (float v : y) EXPECT_NEAR(v, 12.8f, 0.005f);
}

TEST(Diagram, PsiLambdaPanelPatternsOpenEndsAndJoin) {
  auto st = silicon_run(false);
  const auto r = draw(*st, "diagram_panel");
  const size_t start = find(r, "[5 3] 0 setdash");
  ASSERT_LT(start, r.size());
  const size_t e0 = find(r, "[5 0] 0 setdash", start);
  const size_t e1 = find(r, "[2 3] 0 setdash", start);
  const size_t e2 = find(r, "[6 4 2 4] 0 setdash", start);
  const size_t end = find(r, "[5 0] 0 setdash", e2);
  ASSERT_TRUE(start < e0 && e0 < e1 && e1 < e2 && e2 < end && end < r.size());
  // Event 1: both solutions end where they meet, joined by one segment
  // before the two branches.
  EXPECT_EQ(r[e0 + 1].substr(16), " m");
  EXPECT_EQ(r[e0 + 2].substr(16), " l st ");
  EXPECT_EQ(std::count(r.begin() + static_cast<long>(e0), r.begin() + static_cast<long>(e1), "st"),
            2);
  // Event 2: one branch from the lower edge, its end inside the panel moved
  // to the right edge (x = 21 cm).
  EXPECT_EQ(r[e1 + 1].substr(6), "  70.9 m");
  EXPECT_EQ(r[e2 - 1], "st");
  EXPECT_EQ(r[e2 - 2].substr(r[e2 - 2].size() - 14, 6), " 595.3");
  // Band limits: the top of the K-alpha1 band at y = 2.715 cm and the bottom
  // of the K-alpha2 band at y = 4.209 cm.
  ASSERT_GT(start, 4u);
  EXPECT_EQ(r[start - 4], "    28.3    77.0 m");
  EXPECT_EQ(r[start - 3], "   595.3    77.0 l st ");
  EXPECT_EQ(r[start - 2], "    28.3   119.3 m");
  EXPECT_EQ(r[start - 1], "   595.3   119.3 l st ");
  EXPECT_EQ(count(r, "(y) s"), 1);
  EXPECT_EQ(count(r, "(l) s"), 1);
}

// Ghostscript as found when the build was configured (empty: not found).
const std::string kGs = KORVA_GS;
constexpr const char* kNoGs =
    "Ghostscript (gs) was not found when the build was configured: install it (Debian "
    "package ghostscript; tests/run-all does) and configure again";

// Runs a shell command; returns its exit status and fills its output
// (standard output and error).
int shell(const std::string& cmd, const fs::path& log, std::string& output) {
  const int status = std::system((cmd + " > " + log.string() + " 2>&1").c_str());
  output = korva_test::slurp(log);
  return status;
}

// The four numbers after `key` in text (empty when it is not there).
std::vector<double> box_after(const std::string& text, const std::string& key) {
  const size_t at = text.find(key);
  std::vector<double> v;
  if (at == std::string::npos) return v;
  std::istringstream in(text.substr(at + key.size()));
  for (double x; v.size() < 4 && in >> x;) v.push_back(x);
  return v;
}

// Width and height in pixels of a PNG file (from its IHDR chunk).
std::pair<unsigned, unsigned> png_size(const fs::path& png) {
  const std::string b = korva_test::slurp(png);
  const auto be32 = [&](size_t at) {
    unsigned v = 0;
    for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(b.at(at + i));
    return v;
  };
  return {be32(16), be32(20)};
}

// The file is a one-page structured document: its header, prolog, page and
// trailer comments in order, a bounding box that holds everything
// Ghostscript finds drawn, and a landscape orientation that ps2pdf turns
// into an upright landscape page. Ghostscript is required here.
TEST(Diagram, StructuredDocumentTurnedUprightByPs2pdf) {
  ASSERT_FALSE(kGs.empty()) << kNoGs;
  ASSERT_EQ(std::system("command -v ps2pdf > /dev/null 2>&1"), 0) << "ps2pdf is not on PATH";
  struct Case {
    bool measured;
    float drumin;  // the legend's value, at the right end of the drawing
    int hkl;
  };
  for (const Case& c : {Case{true, 100.0f, 2}, Case{false, 99999.99f, -12}}) {
    auto st = silicon_run(c.measured);
    st->deck.drumin = c.drumin;
    st->deck.hp = st->deck.kp = st->deck.lp = c.hkl;
    const std::string name = c.measured ? "diagram_dsc_meas" : "diagram_dsc_calc";
    draw(*st, name);
    const fs::path ps = build_dir() / (name + ".ps");
    const std::vector<std::string> l = lines(ps);
    ASSERT_GT(l.size(), 20u);
    const std::vector<std::string> head(l.begin(), l.begin() + 8);
    const std::vector<std::string> want_head = {
        "%!PS-Adobe-3.0",
        "%%Creator: korva",
        "%%Title: " + kTitle,
        "%%BoundingBox: 17 11 586 806",
        "%%DocumentMedia: A4 595 842 0 () ()",
        "%%Orientation: Landscape",
        "%%Pages: 1",
        "%%EndComments"};
    EXPECT_EQ(head, want_head);
    EXPECT_EQ(l[8], "%%BeginProlog");
    EXPECT_EQ(l[12], "%%EndProlog");
    EXPECT_EQ(l[13], "%%Page: 1 1");
    EXPECT_EQ(l[14].substr(0, 26), "610 20 translate 90 rotate");
    EXPECT_EQ(std::vector<std::string>(l.end() - 3, l.end()),
              (std::vector<std::string>{"showpage", "%%Trailer", "%%EOF"}));

    std::string out;
    ASSERT_EQ(shell(kGs + " -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox " + ps.string(),
                    build_dir() / (name + ".bbox"), out),
              0)
        << out;
    const std::vector<double> drawn = box_after(out, "%%HiResBoundingBox:");
    const std::vector<double> declared = box_after(l[3], "%%BoundingBox:");
    ASSERT_EQ(drawn.size(), 4u) << out;
    ASSERT_EQ(declared.size(), 4u);
    EXPECT_LE(declared[0], drawn[0]);
    EXPECT_LE(declared[1], drawn[1]);
    EXPECT_GE(declared[2], drawn[2]);
    EXPECT_GE(declared[3], drawn[3]);

    const fs::path pdf = build_dir() / (name + ".pdf"), png = build_dir() / (name + "_pdf.png");
    ASSERT_EQ(shell("ps2pdf " + ps.string() + " " + pdf.string(), build_dir() / (name + ".log"),
                    out),
              0)
        << out;
    ASSERT_EQ(shell(kGs + " -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r10 -sOutputFile=" +
                        png.string() + " " + pdf.string(),
                    build_dir() / (name + ".log"), out),
              0)
        << out;
    // A4 at 10 dpi, turned: 117 by 83 pixels.
    const auto [w, h] = png_size(png);
    EXPECT_EQ(w, 117u);
    EXPECT_EQ(h, 83u);
  }
}

// Renders a diagram to PNG; returns Ghostscript's exit status and fills
// its messages.
int render(const fs::path& ps, const fs::path& png, std::string& messages) {
  const fs::path log = fs::path(png).replace_extension(".log");
  const std::string cmd =
      kGs + " -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -sOutputFile=" + png.string() + " " +
      ps.string() + " > " + log.string() + " 2>&1";
  const int status = std::system(cmd.c_str());
  messages = korva_test::slurp(log);
  return status;
}

TEST(Diagram, RendersInGhostscript) {
  ASSERT_FALSE(kGs.empty()) << kNoGs;
  for (const bool measured : {true, false}) {
    auto st = silicon_run(measured);
    const std::string name = measured ? "diagram_si222" : "diagram_si222_calc";
    draw(*st, name);
    std::string messages;
    const int status =
        render(build_dir() / (name + ".ps"), build_dir() / (name + ".png"), messages);
    EXPECT_EQ(status, 0) << messages;
    EXPECT_EQ(messages.find("Error"), std::string::npos) << messages;
    EXPECT_TRUE(fs::exists(build_dir() / (name + ".png")));
  }
}

TEST(Diagram, TitleWithSpecialCharactersRendersAsTyped) {
  ASSERT_FALSE(kGs.empty()) << kNoGs;
  auto st = silicon_run(true);
  draw(*st, "diagram_title");
  const fs::path txt = build_dir() / "diagram_title.txt";
  const std::string cmd =
      kGs + " -dSAFER -dBATCH -dNOPAUSE -sDEVICE=txtwrite -sOutputFile=" + txt.string() + " " +
      (build_dir() / "diagram_title.ps").string() + " > /dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string text = korva_test::slurp(txt);
  EXPECT_NE(text.find(kTitle), std::string::npos) << text;
}

}  // namespace
}  // namespace korva
