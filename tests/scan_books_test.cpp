// The books the run keeps between its phases: the books of each pass and of
// the finished scan, the psi-offset fit of the calculated to the measured
// scan, and Prager's count.
#include <gtest/gtest.h>

#include <cmath>

#include "core/constants.hpp"
#include "measured/psi_fit.hpp"
#include "model/prager_count.hpp"
#include "output/run_state.hpp"
#include "support/spike_scans.hpp"
#include "run/passes.hpp"

namespace korva {
namespace {

using korva_test::spike_scans;

TEST(PsiFit, SearchHalfWidth) {
  EXPECT_EQ(fit_half_width(5.0f), 10);
  EXPECT_EQ(fit_half_width(5.4f), 5);
  EXPECT_EQ(fit_half_width(5.5f), 6);
  EXPECT_EQ(fit_half_width(20.0f), 20);
  EXPECT_EQ(fit_half_width(2.0f), 10);
}


TEST(PsiFit, ShiftsWithinTheHalfWidthOnly) {
  struct Case {
    float zsw;
    int s, nshift;
  } cases[] = {
      {5.0f, 10, 10}, {5.0f, -10, -10}, {5.0f, 11, 0},   {5.4f, 5, 5},   {5.4f, -5, -5},
      {5.4f, 6, 0},   {5.4f, -6, 0},    {20.0f, 20, 20}, {20.0f, 21, 0}, {20.0f, -20, -20},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fit_psi_shift(spike_scans(c.s), 100.0f, 100.0f, c.zsw), c.nshift)
        << "zsw " << c.zsw << " s " << c.s;
  }
}

TEST(PsiFit, TiesKeepTheMoreNegativeShiftAndMissingPointsDropOut) {
  // Calculated spikes at 50 and 52, the measured spike at 51 (excluded):
  // shifts -1 and +1 each leave one spike unmatched with equal sums.
  IntensityData scans;
  scans.nstep = 100;
  scans.icalc.assign(101, 10.0f);
  scans.imeas.assign(101, 10.0f);
  scans.icalc[50] = scans.icalc[52] = 100.0f;
  scans.imeas[51] = 100.0f;
  EXPECT_EQ(fit_psi_shift(scans, 100.0f, 100.0f, 10.0f), -1);
  // Unmeasured points (1e20) and the highest ones take no part: only index
  // 45 is compared, with icalc[45 + m]; 50 against 100 everywhere (R = 1)
  // except at the dip at 50, which m = 5 matches (R = 0).
  IntensityData sparse;
  sparse.nstep = 100;
  sparse.imeas.assign(101, 1e20f);
  sparse.imeas[45] = 50.0f;
  sparse.imeas[0] = 100.0f;  // immax, above 0.8 immax
  sparse.icalc.assign(101, 100.0f);
  sparse.icalc[50] = 50.0f;
  EXPECT_EQ(fit_psi_shift(sparse, 100.0f, 100.0f, 10.0f), 5);
}

// A doublet with a measured scan lists 2/3 and 1/3 of the measured primary
// in its passes and shows the whole again in the summary; the Bragg angles
// of the lines are averaged, the phase folded once, and the first pass's
// counts kept for the diagram.
TEST(PassBooks, DoubletSharesAndMeans) {
  RunState st;
  st.radiation.radtype = RadiationKind::kTube;
  st.deck.lmeas = 1;
  st.lattice.v = 160.18263f;
  st.measured.ipmeas = 300.0f;
  st.measured.ipmerr = 12.0f;
  st.primary.phase = 4.0f;
  Simulation& sim = st.simulation;
  st.scans.nstep = 0;
  st.scans.icalc = {1.0f};
  st.scans.imeas = {1e20f};
  sim.nnear = 7;
  sim.nlist = 5;
  sim.geom.thetap = 0.5f;
  sim.geom.lambda = 1.5406f;
  close_pass(st, true);
  EXPECT_FLOAT_EQ(sim.ipmeas_pass, 200.0f);
  EXPECT_FLOAT_EQ(sim.ipmerr_pass, 8.0f);
  EXPECT_EQ(sim.nnear1, 7);
  EXPECT_EQ(sim.nlist1, 5);
  EXPECT_FLOAT_EQ(st.primary.phase, 4.0f - 6.2831853f);
  EXPECT_EQ(st.measured.ipmeas, 300.0f);  // the measured value itself is kept

  sim.nnear = 9;
  sim.geom.thetap = 0.6f;
  close_pass(st, false);
  EXPECT_FLOAT_EQ(sim.ipmeas_pass, 100.0f);
  EXPECT_FLOAT_EQ(sim.ipmerr_pass, 4.0f);
  EXPECT_EQ(sim.nnear1, 7);
  EXPECT_FLOAT_EQ(st.primary.phase, 4.0f - 6.2831853f);  // folded once

  close_scan(st);
  EXPECT_FLOAT_EQ(sim.thmean, 0.55f * 57.29578f);
  EXPECT_FLOAT_EQ(st.measured.ipmeas, 300.0f);
  EXPECT_FLOAT_EQ(st.measured.ipmerr, 12.0f);
}

// One line (a synchrotron beam): the pass lists the measured primary as it
// is, and the Bragg angle is the mean of one.
TEST(PassBooks, SingleLine) {
  RunState st;
  st.radiation.radtype = RadiationKind::kSynchrotronPlus;
  st.measured.ipmeas = 55.0f;
  st.measured.ipmerr = 2.0f;
  st.simulation.geom.thetap = 0.5f;
  st.simulation.geom.lambda = 1.0f;
  close_pass(st, true);
  EXPECT_EQ(st.simulation.ipmeas_pass, 55.0f);
  EXPECT_EQ(st.simulation.ipmerr_pass, 2.0f);
  close_scan(st);
  EXPECT_EQ(st.simulation.thmean, 0.5f * 57.29578f);
  EXPECT_EQ(st.measured.ipmeas, 55.0f);
}

// Losses larger than the primary intensity are shown as 0 in the files, after
// the fit has seen them.
TEST(PassBooks, NegativeRatesClippedAfterTheFit) {
  RunState st;
  st.scans.nstep = 3;
  st.scans.icalc = {5.0f, -2.0f, 0.0f, -0.5f};
  st.scans.imeas.assign(4, 1e20f);
  close_scan(st);
  EXPECT_EQ(st.scans.icalc, (std::vector<float>{5.0f, 0.0f, 0.0f, 0.0f}));
}

// Silicon (a = 5.4309 A, V = 160.18 A^3) 222 with Cu K-alpha1: theta =
// 29.428 degrees, N = 4 pi^2 V cos(theta) / lambda^3 = 1506.29.
TEST(PragerCount, SiliconWithCopper) {
  const float theta = std::asin(1.5406f * std::sqrt(12.0f) / 5.4309f / 2.0f);
  EXPECT_EQ(prager_count(160.18263f, theta, 1.5406f), 1506);
}

// The spike scans above (100 steps at 10 per degree): a shift of one step is
// 0.1 degree and is discarded; at 20 steps per degree (psie 0) it is 0.05
// degree and kept; a flat or empty profile is not fitted and is drawn on the
// scale 1; without measured data nothing is fitted.
TEST(PsiOffsetFit, KeptBelowATenthOfADegree) {
  struct Case {
    int lmeas;
    float zsw, icmax;
    int nshift;
    float dpsi, icmax_after;
  } cases[] = {
      {1, 10.0f, 100.0f, 0, 0.0f, 100.0f},
      {1, 20.0f, 100.0f, 1, 0.05f, 100.0f},
      {1, 10.0f, 0.0f, 0, 0.0f, 1.0f},
      {0, 20.0f, 100.0f, 0, 0.0f, 100.0f},
  };
  for (const Case& c : cases) {
    Deck d;
    d.lmeas = c.lmeas;
    d.zsw = c.zsw;
    Measured m;
    m.immax = 100.0f;
    const PsiOffset fit = psi_offset_fit(d, spike_scans(1), m, c.icmax, nullptr, 0);
    EXPECT_EQ(fit.nshift, c.nshift) << c.zsw << " " << c.icmax;
    EXPECT_EQ(fit.dpsi, c.dpsi) << c.zsw << " " << c.icmax;
    EXPECT_EQ(fit.icmax, c.icmax_after) << c.zsw << " " << c.icmax;
  }
}

}  // namespace
}  // namespace korva
