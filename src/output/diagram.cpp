// The psi-scan diagram: a landscape page with the calculated scan (black)
// and the measured scan (red) in the main box, the psi-lambda panel of the
// stored events below it, the psi axis, the title, a block of run
// parameters on the right and the legend of the panel.
#include "output/diagram.hpp"

#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/constants.hpp"
#include "core/record.hpp"
#include "output/plot/postscript.hpp"
#include "output/psi_lambda.hpp"
#include "output/run_state.hpp"

namespace korva {

namespace {

// Page layout (cm).
constexpr float kLeft = 1.0f;       // left edge of the plots
constexpr float kWidth = 20.0f;     // width of the plots
constexpr float kRight = 21.0f;     // right edge
constexpr float kBoxBottom = 4.5f;  // main box
constexpr float kBoxTop = 20.3f;
constexpr float kPanelBottom = 2.5f;  // psi-lambda panel
constexpr float kPanelTop = 4.5f;
constexpr float kCalcBase = 4.8f;   // lower end of the calculated scan
constexpr float kFont = 0.5f;       // 14 points
constexpr float kSmallFont = 0.4f;  // 11 points

// Where the drawing lies on the page, for the bounding box of the file: from
// the level labels at x = -0.3 to the end of the legend's value (a full
// F9.2 field of 14-point digits from x = 25.5), and from the descender of
// the psi under the axis (baseline y = 1.0) to the tops of the title's
// letters (baseline y = 20.5).
constexpr PageExtent kDrawn{-0.3f, 27.7f, 0.85f, 20.9f};

void text(Plotter& p, float x, float y, std::string_view s, int n) {
  symbol(p, x, y, kFont, s, 0.0f, n);
}

void value(Plotter& p, float x, float y, float v, int code) {
  number(p, x, y, kFont, v, 0.0f, code);
}

// The text block changes the font only where the font differs from the one
// in use.
void block_font(Plotter& p, std::string_view name, float size) {
  if (p.font != name || p.font_points != static_cast<int>(size * kPointsPerCm)) {
    fonts(p, size, name);
  }
}

// A level marker of a scan: ticks outside both sides of the box and a label
// to the left.
void marker(Plotter& p, float y, std::string_view label) {
  plot(p, 0.7f, y, 3);
  plot(p, kLeft, y, 2);
  text(p, -0.3f, y, label, 5);
  plot(p, kRight, y, 3);
  plot(p, 21.3f, y, 2);
}

// The nearer side edge of the panel (the right one on a tie).
float nearer_edge(float x) { return x - kLeft < kRight - x ? kLeft : kRight; }

struct Branch {
  std::vector<float> x, y;
};

void open_first(Branch& b) {
  if (b.y.front() != kPanelBottom) b.x.front() = nearer_edge(b.x.front());
}

void open_last(Branch& b) {
  if (b.y.back() != kPanelTop) b.x.back() = nearer_edge(b.x.back());
}

// Date and time of drawing, day . month . year and hours . minutes . seconds.
void date_and_time(Plotter& p, const Clock& clock) {
  static const rec::Layout three(R"((I2, " . ", I2, " . ", I2))");
  const DateTime t = clock.now ? clock.now() : system_clock().now();
  std::string date = three(t.day, t.month, t.year % 100);
  std::string time = three(t.hour, t.minute, t.second);
  date.pop_back();
  time.pop_back();
  text(p, 22.0f, 20.0f, "Date:", 5);
  text(p, 23.5f, 20.0f, date, 12);
  text(p, 22.0f, 19.4f, "Time:", 5);
  text(p, 23.5f, 19.4f, time, 12);
}

void text_block(Plotter& p, const RunState& st) {
  const Deck& d = st.deck;
  const Radiation& rad = st.radiation;
  const Simulation& sim = st.simulation;
  block_font(p, "Times-Bold", kFont);
  text(p, 22.0f, 18.5f, "hkl-prim:", 9);
  value(p, 25.2f, 18.5f, static_cast<float>(d.hp), -1);
  value(p, 26.2f, 18.5f, static_cast<float>(d.kp), -1);
  value(p, 27.2f, 18.5f, static_cast<float>(d.lp), -1);
  // lambda, theta and phi in the Symbol font.
  block_font(p, "Symbol", kFont);
  text(p, 22.0f, 17.5f, "l:", 2);
  text(p, 22.0f, 16.8f, "q-", 2);
  text(p, 22.0f, 15.6f, "j-", 2);
  block_font(p, "Times-Roman", kFont);
  if (!is_tube(rad.radtype)) {
    value(p, 23.0f, 17.5f, (rad.lamlo + rad.lamhi) / 2.0f, 64);
  } else {
    text(p, 23.0f, 17.5f, rad.radname, 2);
  }
  text(p, 22.5f, 16.8f, "prim:", 5);
  value(p, 24.0f, 16.8f, sim.thmean, 52);
  text(p, 22.0f, 16.2f, "F-prim:", 7);
  value(p, 24.0f, 16.2f, st.primary.fprim, 72);
  text(p, 22.5f, 15.6f, "prim:", 5);
  value(p, 24.0f, 15.6f, st.primary.phase_deg, 72);
  block_font(p, "Times-Bold", kFont);
  text(p, 22.0f, 11.8f, "Simulation calculated with", 26);
  block_font(p, "Times-Roman", kSmallFont);
  text(p, 22.0f, 11.1f, "step-width", 14);
  value(p, 25.5f, 11.1f, 1.0f / d.zsw, 53);
  text(p, 22.0f, 10.6f, "divergence-p", 14);
  value(p, 25.5f, 10.6f, d.div_par, 53);
  text(p, 22.0f, 10.1f, "divergence-s", 14);
  value(p, 25.5f, 10.1f, d.div_norm, 53);
  text(p, 22.0f, 9.6f, "mosaic-radius", 14);
  value(p, 25.5f, 9.6f, d.rb, d.rb >= 10.0f ? 50 : 53);
  text(p, 22.0f, 9.1f, "mosaic-spread", 14);
  value(p, 25.5f, 9.1f, d.eta, 53);
  block_font(p, "Times-Bold", kFont);
  if (d.nnn < 1) {
    text(p, 22.0f, 8.4f, "without interference term,", 26);
  } else {
    text(p, 22.0f, 8.6f, "nnn", 14);
    value(p, 25.5f, 8.6f, static_cast<float>(d.nnn), 50);
  }
  text(p, 22.0f, 7.8f, "taking into account events", 26);
  text(p, 22.0f, 7.2f, "with I (cps) >", 14);
  value(p, 25.0f, 7.2f, 0.01f * d.drumin, 74);
  if (d.lmeas == 1) {
    block_font(p, "Times-Roman", kFont);
    text(p, 22.0f, 14.6f, "Imax-obs (cps):", 15);
    text(p, 22.0f, 14.0f, "Imin-obs (cps):", 15);
    value(p, 25.3f, 14.6f, st.measured.immax, 92);
    value(p, 25.3f, 14.0f, st.measured.immin, 92);
  }
  block_font(p, "Times-Roman", kFont);
  text(p, 22.0f, 6.2f, "Imax-calc(cps):", 15);
  text(p, 22.0f, 5.6f, "Imin-calc(cps):", 15);
  value(p, 25.3f, 6.2f, sim.icmax, 92);
  value(p, 25.3f, 5.6f, sim.icmin, 92);
}

// The two psi branches of one stored event over the wavelength band, with
// their open ends moved to the side edges or joined where the two solutions
// meet.
void event_branches(Plotter& p, const EventCurve& g, const RunState& st, float step) {
  const float psia = st.deck.psia, psie = st.deck.psie;
  const float lamlo = st.radiation.lamlo, lamhi = st.radiation.lamhi;
  const float band = std::fabs(lamhi - lamlo);
  // A band of zero width puts every point on the lower edge.
  const float half = (lamhi - lamlo) * 0.5f;
  dash(p, g.fcode);
  Branch b[2];
  for (Branch& br : b) {
    br.x.reserve(1001);
    br.y.reserve(1001);
  }
  for (int j = 0; j <= 1000; ++j) {
    const float lam = j == 1000 ? lamhi : lamlo + static_cast<float>(j) * band * 0.001f;
    const std::optional<std::array<float, 2>> psi =
        branch_psi(g, lam, st.simulation.psid, st.radiation.radtype, psia, kDegPerRadDiagram);
    if (!psi) continue;
    const float y = half != 0.0f ? (lam - lamlo) / half + kPanelBottom : kPanelBottom;
    for (int s = 0; s < 2; ++s) {
      const float v = (*psi)[static_cast<std::size_t>(s)];
      if (psia < v && v <= psie) {
        b[s].x.push_back((v - psia) / step + 1.0f);
        b[s].y.push_back(y);
      }
    }
  }
  const bool has0 = !b[0].x.empty(), has1 = !b[1].x.empty();
  if (has0 && has1) {
    open_first(b[0]);
    open_first(b[1]);
    if (std::fabs(b[0].x.back() - b[1].x.back()) >= 0.9f * kWidth) {
      open_last(b[0]);
      open_last(b[1]);
    } else {
      plot(p, b[0].x.back(), b[0].y.back(), 3);
      plot(p, b[1].x.back(), b[1].y.back(), 2);
    }
  } else {
    for (Branch& br : b) {
      if (br.x.empty()) continue;
      open_first(br);
      open_last(br);
    }
  }
  for (const Branch& br : b) {
    if (!br.x.empty()) line1(p, br.x, br.y, kWidth, static_cast<int>(br.x.size()));
  }
}

// The calculated scan from y = 4.8 (icmin) to 4.8 + h (icmax), on page
// coordinates of its own. A flat range (icmax = icmin, possible only through
// iplotmax) is drawn at the bottom.
void calculated_scan(Plotter& p, const RunState& st, float icmax, float h, float dx) {
  const Simulation& sim = st.simulation;
  const int nstep = st.scans.nstep;
  newpen(p, 0);
  const float crange = icmax - sim.icmin;
  std::vector<float> y = st.scans.icalc;
  for (int i = 0; i <= nstep; ++i) {
    float& v = y[static_cast<size_t>(i)];
    if (v > icmax) v = icmax;
    v = crange != 0.0f ? (v - sim.icmin) * h / crange + kCalcBase : kCalcBase;
  }
  marker(p, crange != 0.0f ? (sim.iprim - sim.icmin) / crange * h + kCalcBase : kCalcBase, "Iprim");
  marker(p, h + kCalcBase, "Imax");
  marker(p, kCalcBase, "Imin");
  text(p, 21.5f, 5.0f, "Iprim-calc(cps):", 16);
  value(p, 24.8f, 5.0f, sim.iprim, 92);
  line(p, dx, y, nstep + 1);
}

// The measured scan from y = h + 5.8 (immin) to 2h + 5.8 (immax), in red and
// shifted by the fitted offset. With immax = immin it lies at the bottom of
// its panel.
void measured_scan(Plotter& p, const RunState& st, float immax, float h, float dx) {
  const Measured& mea = st.measured;
  const int nstep = st.scans.nstep;
  const float base = h + 5.8f;
  const float mrange = immax - mea.immin;
  const float scale = mrange != 0.0f ? h / mrange : 0.0f;
  std::vector<float> y = st.scans.imeas;
  for (int i = 0; i <= nstep; ++i) {
    float& v = y[static_cast<size_t>(i)];
    if (!(v < kNotMeasured)) continue;
    if (v > immax) v = immax;
    v = base + scale * (v - mea.immin);
  }
  if (mea.immin < mea.ipmeas) {
    marker(p, mrange != 0.0f ? h * (mea.ipmeas - mea.immin) / mrange + h + 5.8f : base, "Iprim");
  }
  marker(p, 2.0f * h + 5.8f, "Imax");
  marker(p, base, "Imin");
  text(p, 21.5f, 13.4f, "Iprim-obs (cps):", 16);
  value(p, 24.8f, 13.4f, mea.ipmeas, 92);
  newpen(p, 1);
  line2(p, dx, y, st.output.nshift, nstep + 1);
  newpen(p, 0);
}

// The psi-lambda panel: the band limits of the spectral lines, the two
// branches of every stored event of the first pass, the psi axis under the
// panel and the lambda label.
void psi_lambda_panel(Plotter& p, const RunState& st, float step) {
  const Simulation& sim = st.simulation;
  frame(p, 0, kLeft, kRight, kPanelBottom, kPanelTop);
  dash(p, 0);
  {
    const float band = st.radiation.lamhi - st.radiation.lamlo;
    const float lo = band != 0.0f ? 2.5f + 2.0f * 2.0f * st.radiation.delta1 / band : kPanelBottom;
    const float hi = band != 0.0f ? 4.5f - 2.0f * 2.0f * st.radiation.delta2 / band : kPanelTop;
    plot(p, kLeft, lo, 3);
    plot(p, kRight, lo, 2);
    plot(p, kLeft, hi, 3);
    plot(p, kRight, hi, 2);
  }
  dash(p, 1);
  for (int k = 0; k < sim.nlist1; ++k)
    event_branches(p, sim.geotab[static_cast<size_t>(k)], st, step);

  dash(p, 0);
  fonts(p, kFont, "Symbol");
  axis(p, kLeft, kPanelBottom, "y", 1, kWidth, 0.0f, st.deck.psia, step);
  fonts(p, kFont, "Symbol");
  text(p, 0.5f, 3.2f, "l", 1);
}

}  // namespace

void uplot(RunState& st, std::ostream& listing) {
  Plotter p{st.output.ps.stream(), listing};
  stage(st.control.progress, "diagram");
  p.progress = st.control.progress;
  p.work_per_point = 0.5 * st.control.work.files / (st.scans.nstep + 1.0);
  const Deck& d = st.deck;
  const Simulation& sim = st.simulation;
  const bool measured = d.lmeas == 1;

  const float h = measured ? 7.0f : 14.0f;  // height of one scan
  const float step = (d.psie - d.psia) * 0.05f;
  const float dx = 1.0f / (d.zsw * step);

  // Title, then the text block 0.5 cm further left.
  plots(p, d.title, kDrawn);
  newpen(p, 0);
  fonts(p, kFont, "Times-Bold");
  text(p, 1.0f, 20.5f, d.title, 80);
  fonts(p, kFont, "Times-Roman");
  transl(p, -0.5f, 0.0f);
  date_and_time(p, st.control.timer.clock);
  text_block(p, st);

  // Main box and the axis titles.
  transl(p, 0.5f, 0.0f);
  frame(p, 0, kLeft, kRight, kBoxBottom, kBoxTop);
  fonts(p, kFont, "Times-Roman");
  if (measured) {
    symbol(p, 0.7f, 15.5f, kFont, "I-obs (cps)", 90.0f, 12);
    symbol(p, 0.7f, 7.5f, kFont, "I-calc (cps)", 90.0f, 12);
  } else {
    symbol(p, 0.7f, 15.5f, kFont, "I-calc (cps)", 90.0f, 12);
  }

  // A positive iplotmax is the upper end of both intensity axes.
  const bool fixed = d.iplotmax > 0;
  const float icmax = fixed ? d.iplotmax : sim.icmax;
  const float immax = fixed ? d.iplotmax : st.measured.immax;
  calculated_scan(p, st, icmax, h, dx);
  if (measured) measured_scan(p, st, immax, h, dx);
  psi_lambda_panel(p, st, step);

  transl(p, -0.5f, 0.0f);
  symbo1(p, sim.nlist1, sim.nnear1, d.drumin);
  plot(p, 0.0f, 0.0f, 999);
}

}  // namespace korva
