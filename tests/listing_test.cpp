// The event listing of a pass, the scan summary and the profile file, on run
// states set up by hand.
#include "output/listing.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "output/profile_file.hpp"
#include "output/run_state.hpp"
#include "support/spike_scans.hpp"
#include "support/text_files.hpp"

namespace korva {
namespace {

using korva_test::lines_of;
using korva_test::slurp;
using korva_test::spike_scans;

std::string pad72(const std::string& s) { return s + std::string(72 - s.size(), ' '); }

// A fresh directory under /tmp, short enough for 72-character file names,
// removed with its files at the end of the test.
struct TempDir {
  std::string path;
  TempDir() {
    char tmpl[] = "/tmp/korva-lst-XXXXXX";
    const char* dir = mkdtemp(tmpl);
    EXPECT_NE(dir, nullptr);
    path = dir != nullptr ? std::string(dir) : std::string("/tmp");
  }
  ~TempDir() {
    if (path != "/tmp") std::filesystem::remove_all(path);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

// One event record: secondary H -1 1 with phase 190 degrees, coupling 1 3 1
// with phase -190 degrees, Ikorva 100 and Iaufhe 25 over the given width.
// The diagram's curve is tagged with h.
EventRecord event(int h, float psi, int isol = 1, float fwhm = 0.5f) {
  EventRecord r;
  r.hs = {h, -1, 1};
  r.fs = 10.5f;
  r.thetas = 0.25f;
  r.hc = {1, 3, 1};
  r.fc = 5.25f;
  r.thetac = 0.5f;
  r.ikorva = 100.0f;
  r.iaufhe = 25.0f;
  r.p12 = 0.75f;
  r.abs = 0.8f;
  r.isol = isol;
  r.fwhm = fwhm;
  r.beta_deg = 12.5f;
  r.psi = psi;
  r.phis = 190.0f / 57.29578f;
  r.phic = -190.0f / 57.29578f;
  r.curve.azim = static_cast<float>(h);
  r.curve.fcode = h;
  return r;
}

std::unique_ptr<RunState> pass_state() {
  auto st = std::make_unique<RunState>();
  Deck& d = st->deck;
  d.hp = d.kp = d.lp = 2;
  d.div_par = 0.01f;
  d.div_norm = 0.02f;
  d.eta = 0.005f;
  d.rb = 5.0f;
  d.psia = -10.0f;
  d.psie = 10.0f;
  d.psiia = -1.5f;
  d.psiie = 2.25f;
  d.drumin = 0.5f;
  Simulation& sim = st->simulation;
  sim.geom.lambda = 1.540598f;
  sim.geom.dlam = 0.0003f;
  sim.geom.thetap = 0.4f;
  st->lattice.dp = 1.5678f;
  sim.hmax = sim.kmax = sim.lmax = 7;
  sim.refdir = {-1.0f, 1.0f, 0.0f};
  sim.psid = 12.5f;
  sim.prim.ipcalc = 1234.5f;
  sim.prim.lp = 2.5f;
  sim.prim.ap = 1.25f;
  sim.prim.phiplus = 0.41f;
  sim.prim.phiminus = 0.39f;
  sim.nev360 = 1234;
  sim.nprager = 567;
  st->primary.fprim = 12.34f;
  st->primary.phase = 1.0f;
  st->simulation.ipmeas_pass = 800.25f;  // the pass's share of the measured primary
  st->simulation.ipmerr_pass = 12.5f;
  st->radiation.bw_m = 0.0001f;
  st->radiation.theta_m = 0.7853982f;
  return st;
}

const char* const kTableHeading =
    "   H   K   L      F     phi  THETA   H   K   L      F     phi  THETA      Ikorva      Iaufhe"
    "   p12  abs*       FWHM    BETA     PSI";

// The event lines of a listing: from after the table heading to the empty
// line before the counts.
std::vector<std::string> event_lines(const std::string& text) {
  const std::vector<std::string> all = lines_of(text);
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < all.size() && all[i] != kTableHeading) ++i;
  for (i += 2; i < all.size() && !all[i].empty(); ++i) out.push_back(all[i]);
  return out;
}

TEST(EventListing, HeadingPrimaryBlockAndCounts) {
  auto st = pass_state();
  std::ostringstream out;
  ASSERT_TRUE(event_listing(*st, out));
  const std::string expected =
      "\n\n"
      "                    *** Multiple diffraction events ***\n"
      "\n"
      "           calculated for the primary reflection:  2  2  2\n"
      "\n"
      " wavelength        : 1.54060\n"
      " deltalambda/lambda: 0.00030\n"
      "\n"
      " divergence of the primary beam\n"
      " parallel to the scattering plane of the primary reflection:0.0100\n"
      " normal   to the scattering plane of the primary reflection:0.0200\n"
      "\n"
      " mosaic spread (degrees)  :  0.005\n"
      " mosaic block radius (mue):   5.00\n"
      " Maximum possible h, k, l  :    7    7    7\n"
      " Reference direction       : -1.0  1.0  0.0\n"
      " Psi=0 difference between diffractometer and reference direction: PsiD =   12.50\n"
      "\n\n"
      " theta                of the primary reflection:  22.92\n"
      " Interplanar spacing  of the primary reflection: 1.5678\n"
      " fcalc                of the primary reflection:  12.34\n"
      " calculated intensity of the primary reflection:     1234.50\n"
      " measured intensity   of the primary reflection:      800.25 +/-    12.50  in the "
      "psi-interval:    -1.500     2.250\n"
      " phase                of the primary reflection:  57.30\n"
      " Lorentz-factor       of the primary reflection:   2.50\n"
      " absorption factor    of the primary reflection:   1.25\n"
      " FWHM (theta-scan)    of the primary reflection:  1.146\n"
      " Darwin-width         of the monochromator     :0.00573\n"
      "\n\n"
      " Multiple diffraction-events with intensity greater than    0.5000\n"
      "\n" +
      std::string(kTableHeading) +
      "\n"
      "\n"
      "\n\n"
      " Number of events in a 360 degree scan (extinct/non extinct)                    :   1234\n"
      " Number of operative reflections (Prager formula)" +
      std::string(31, ' ') + ":    567\n";
  EXPECT_EQ(out.str(), expected);
}

TEST(EventListing, EventLines) {
  const std::string common = "  -1   1   10.50 -170.0  14.32   1   3   1    5.25 -190.0  28.65";
  struct Case {
    EventRecord record;
    std::string line;
  } cases[] = {
      // phases of 190 degrees are listed as -170, of -190 as they are
      {event(2, 3.0f),
       "   2" + common + "      200.00       50.00  0.75  1.25  i-o 0.500   12.50    3.000"},
      {event(3, -10.0f, 2),
       "   3" + common + "      200.00       50.00  0.75  1.25  o-i 0.500   12.50  -10.000"},
      // no psi width: no rates
      {event(4, 0.0f, 1, 0.0f),
       "   4" + common + "        0.00        0.00  0.75  1.25  i-o 0.000   12.50    0.000"},
  };
  for (const Case& c : cases) {
    auto st = pass_state();
    st->simulation.evtab[0] = c.record;
    st->simulation.nlist = 1;
    std::ostringstream out;
    event_listing(*st, out);
    const std::vector<std::string> lines = event_lines(out.str());
    ASSERT_EQ(lines.size(), 1u) << out.str();
    EXPECT_EQ(lines[0], c.line);
  }
}

// Sorted by psi with equal psi in storage order; listed within psia..psie
// inclusive; geotab from every sorted record in the first pass only.
TEST(EventListing, SortBoundsAndGeotab) {
  const int stored_h[] = {1, 2, 3, 4, 5, 6, 7};
  const float stored_psi[] = {10.5f, 3.0f, -10.0f, 3.0f, 10.0f, -10.001f, 3.0f};
  const int sorted_h[] = {6, 3, 2, 4, 7, 5, 1};
  const std::vector<int> listed_h = {3, 2, 4, 7, 5};
  for (int pass : {0, 1}) {
    auto st = pass_state();
    Simulation& sim = st->simulation;
    for (int k = 0; k < 7; ++k) sim.evtab[k] = event(stored_h[k], stored_psi[k]);
    sim.nlist = 7;
    sim.pass = pass;
    std::ostringstream out;
    event_listing(*st, out);
    std::vector<int> listed;
    for (const std::string& line : event_lines(out.str()))
      listed.push_back(std::stoi(line.substr(0, 4)));
    EXPECT_EQ(listed, listed_h);
    for (int k = 0; k < 7; ++k) {
      EXPECT_EQ(sim.evtab[k].hs[0], sorted_h[k]);
      const int want = pass == 0 ? sorted_h[k] : 0;
      EXPECT_EQ(sim.geotab[k].azim, static_cast<float>(want)) << "pass " << pass << " entry " << k;
      EXPECT_EQ(sim.geotab[k].fcode, want) << "pass " << pass << " entry " << k;
    }
  }
}

TEST(EventListing, NoThresholdListsNoEvents) {
  auto st = pass_state();
  st->deck.drumin = 0.0f;
  st->simulation.evtab[0] = event(2, 3.0f);
  st->simulation.nlist = 1;
  std::ostringstream out;
  event_listing(*st, out);
  EXPECT_TRUE(event_lines(out.str()).empty());
  EXPECT_EQ(st->simulation.geotab[0].azim, 0.0f);
}


struct Summary {
  std::unique_ptr<RunState> st;
  FileNames names;
  std::unique_ptr<TempDir> tmp;
  std::string dir;
};

// A doublet run with a measured scan: psia -5, psie 5, 10 steps per degree,
// the measured spike one step below the calculated one.
Summary summary_state(int s) {
  Summary r;
  r.st = std::make_unique<RunState>();
  r.tmp = std::make_unique<TempDir>();
  r.dir = r.tmp->path;
  RunState& st = *r.st;
  Deck& d = st.deck;
  d.psia = -5.0f;
  d.psie = 5.0f;
  d.zswin = d.zsw = 10.0f;
  d.nnn = 2;
  d.drumin = 0.5f;
  d.lmeas = 1;
  d.psiia = -1.0f;
  d.psiie = 1.0f;
  st.radiation.radtype = RadiationKind::kTube;
  st.scans = spike_scans(s);
  Measured& m = st.measured;
  m.immax = 100.0f;
  m.immaxerr = 5.0f;
  m.psimmax = 0.1f;
  m.ipmeas = 300.0f;
  m.ipmerr = 12.0f;
  m.immin = 10.0f;
  m.imminerr = 1.0f;
  m.psimmin = -5.0f;
  m.bkg = 2.5f;
  Simulation& sim = st.simulation;
  sim.icmax = 100.0f;
  sim.psimax = 0.2f;
  sim.iprim = 10.0f;
  sim.icmin = 10.0f;
  sim.psimin = -5.0f;
  sim.nevt = 42;
  sim.thmean = 30.0f;
  r.names.measfile = pad72(r.dir + "/scan.dat");
  r.names.psfile = pad72(r.dir + "/scan.ps");
  return r;
}

const char* const kMeasuredSummary =
    "\n\n"
    " Deviation between calculated and measured psi    :   0.000\n"
    "\n"
    " Maximum background corrected measured intensity (cps)    :    100.00  +/-     5.00 at psi "
    "=   0.100\n"
    " Measured I-prim                                 (cps)    :    300.00  +/-    12.00 in the "
    "psi interval:    -1.000     1.000\n"
    " Minimum background corrected measured intensity (cps)    :     10.00  +/-     1.00 at psi "
    "=  -5.000\n"
    " Background                                      (cps)    :      2.50\n"
    "\n";

// The calculated summary with icmax 100 at 0.2, I-prim 10 and the given
// minimum (F10.2) at -5.
std::string calculated_summary(const std::string& icmin) {
  return "\n"
         " Maximum calculated intensity                    (cps)    :    100.00    at psi =   "
         "0.200\n"
         " I-prim                                          (cps)    :     10.00\n"
         " Minimum calculated intensity                    (cps)    :" +
         icmin + "    at psi =  -5.000\n\n";
}

const char* const kScanParameters =
    " Scan calculated for\n"
    " psia                        :  -5.000\n"
    " psie                        :   5.000\n"
    " number of steps per degree  :  10.000\n"
    " phase shift interval factor :    2\n";

const char* const kDoubletCount =
    "\n\n"
    " Number of multiple diffraction events in the 360 degree psi-scan\n"
    " (K-alpha1 + K-alpha2) with intensity >   0.50E-02 :         42\n";

// The summary writes what the run computed and changes none of it.
TEST(ScanSummary, DoubletWithMeasuredScan) {
  Summary r = summary_state(1);
  const std::vector<float> icalc = r.st->scans.icalc;
  std::ostringstream out;
  scan_summary(*r.st, r.names, out);
  EXPECT_EQ(out.str(), std::string(kMeasuredSummary) + calculated_summary("     10.00") +
                           kScanParameters + kDoubletCount);
  EXPECT_EQ(r.st->output.nshift, 0);
  EXPECT_EQ(r.st->measured.ipmeas, 300.0f);
  EXPECT_EQ(r.st->measured.ipmerr, 12.0f);
  EXPECT_EQ(r.st->simulation.thmean, 30.0f);
  EXPECT_EQ(r.st->simulation.icmax, 100.0f);
  EXPECT_EQ(r.st->scans.icalc, icalc);
  EXPECT_EQ(r.names.calfile, pad72(r.dir + "/scan.cal"));
  EXPECT_FALSE(r.st->output.profile_failed);
  ASSERT_TRUE(r.st->output.cal.commit()) << r.st->output.cal.error();
  EXPECT_EQ(lines_of(slurp(r.dir + "/scan.cal")).size(), 101u);
}

TEST(ScanSummary, FittedShiftListed) {
  Summary r = summary_state(1);
  r.st->output.nshift = 1;
  r.st->output.dpsi = 0.05f;
  std::ostringstream out;
  scan_summary(*r.st, r.names, out);
  EXPECT_NE(out.str().find(" Deviation between calculated and measured psi    :   0.050\n"),
            std::string::npos);
}

TEST(ScanSummary, PartsPresentByCase) {
  struct Case {
    int lmeas;
    float zswin;
    RadiationKind radtype;
    int nevt;
    float icmin;
    std::string expected;
  } cases[] = {
      // no measured data, single line: no measured summary
      {0, 10.0f, RadiationKind::kNeutron, 42, 10.0f,
       calculated_summary("     10.00") + kScanParameters +
           "\n\n Number of multiple diffraction events in the 360 degree psi-scan\n"
           " with intensity >   0.50E-02 :         42\n"},
      // a negative steps-per-degree field: no calculated summary, no events
      {0, -10.0f, RadiationKind::kNeutron, 0, 10.0f,
       std::string(kScanParameters) +
           "\n\n The number of multiple diffraction events with intensities > 0.01 times "
           "drumin is zero!\n No graphical output is produced.\n"
           " Please decrease drumin on the seventh input line\n"},
      // events but a flat profile
      {0, 10.0f, RadiationKind::kTube, 42, 100.0f,
       calculated_summary("    100.00") + kScanParameters +
           "\n\n The number of multiple diffraction events with intensities > 0.01 times "
           "drumin is zero!\n No graphical output is produced.\n"
           " Please decrease drumin on the seventh input line\n"},
  };
  for (const Case& c : cases) {
    Summary r = summary_state(1);
    RunState& st = *r.st;
    st.deck.lmeas = c.lmeas;
    st.deck.zswin = c.zswin;
    st.radiation.radtype = c.radtype;
    st.simulation.nevt = c.nevt;
    st.simulation.icmin = c.icmin;
    r.names.measfile = std::string(72, ' ');
    std::ostringstream out;
    scan_summary(st, r.names, out);
    EXPECT_EQ(out.str(), c.expected);
    EXPECT_EQ(st.simulation.thmean, 30.0f);
    EXPECT_EQ(st.measured.ipmeas, 300.0f);
  }
}

// A name in the root folder: '/', n times c, then the ending.
std::string rooted(std::size_t n, char c, const char* ending) {
  std::string name = "/";
  name.append(n, c);
  name += ending;
  return name;
}

TEST(ProfileFile, Name) {
  const std::string blank(72, ' ');
  const std::string long_ps = rooted(68, 'p', ".ps");    // 72 characters
  const std::string long_dat = rooted(67, 'd', ".dat");  // 72 characters
  struct Case {
    std::string psfile, measfile, calfile, psfile_after;
  } cases[] = {
      {"   out/scan.ps", "", "out/scan.cal", "out/scan.ps"},
      {"plot.ps", "data/scan.dat", "data/scan.cal", "plot.ps"},
      {"plot.eps", "", "plot..cal", "plot.eps"},
      {"ps", "", "ps.cal", "ps"},
      {"abc", "", ".cal", "abc"},
      {"plot.ps", "dat", "dat.cal", "plot.ps"},
      {long_ps, "", rooted(68, 'p', ".ca"), long_ps},
      {"plot.ps", long_dat, rooted(67, 'd', ".cal"), "plot.ps"},
  };
  for (const Case& c : cases) {
    FileNames names;
    names.psfile = pad72(c.psfile);
    names.measfile = c.measfile.empty() ? blank : pad72(c.measfile);
    EXPECT_EQ(profile_file_name(names), pad72(c.calfile)) << c.psfile << " " << c.measfile;
    EXPECT_EQ(names.psfile, pad72(c.psfile_after));
  }
}

// The records as the run leaves the scans (the run clips negative rates
// before; the file writes what it is given).
TEST(ProfileFile, Records) {
  const TempDir tmp;
  const std::string& dir = tmp.path;
  RunState st;
  st.deck.psia = -1.0f;
  st.deck.zsw = 2.0f;
  st.scans.nstep = 4;
  st.scans.icalc = {10.0f, -5.0f, 20.5f, 0.25f, 3.0f};
  st.scans.imeas = {1e20f, 12.5f, -2.0f, 1e20f, 7.0f};
  FileNames names;
  names.psfile = pad72("  " + dir + "/run.ps");
  std::ostringstream out;
  write_profile_file(st, names, out);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(names.calfile, pad72(dir + "/run.cal"));
  // The records are in a temporary beside run.cal until the run publishes it.
  EXPECT_FALSE(std::filesystem::exists(dir + "/run.cal"));
  ASSERT_TRUE(st.output.cal.commit()) << st.output.cal.error();
  EXPECT_EQ(slurp(dir + "/run.cal"),
            "    -1.000             10.0000\n"
            "    -0.500             -5.0000             12.5000\n"
            "     0.000             20.5000             -2.0000\n"
            "     0.500              0.2500\n"
            "     1.000              3.0000              7.0000\n");
  EXPECT_FALSE(st.output.profile_failed);
}

TEST(ProfileFile, FailedOpen) {
  RunState st;
  st.deck.psia = 0.0f;
  st.deck.zsw = 1.0f;
  st.scans.nstep = 0;
  st.scans.icalc = {-1.0f};
  st.scans.imeas = {1e20f};
  FileNames names;
  names.psfile = pad72("/nonexistent-korva-dir/scan.ps");
  std::ostringstream out;
  write_profile_file(st, names, out);
  EXPECT_EQ(out.str(), "\n\n     " + pad72("/nonexistent-korva-dir/scan.cal") +
                           "\n there is no such file or directory, or the file is empty,\n"
                           " check your input!\n");
  EXPECT_TRUE(st.output.profile_failed);
}

}  // namespace
}  // namespace korva
