// The measured-data readers and the scale from reference reflections, on a
// silicon sphere set up by the deck reader and the crystal report, with data
// files held in memory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "crystal/extinction.hpp"
#include "crystal/lattice.hpp"
#include "output/run_state.hpp"
#include "run/crystal_phase.hpp"
#include "core/failure.hpp"
#include "core/record.hpp"
#include "crystal/structure_factor.hpp"
#include "measured/common.hpp"
#include "measured/formats.hpp"
#include "measured/reading.hpp"
#include "output/notes_listing.hpp"
#include "run/deck.hpp"
#include "run/measured_phase.hpp"
#include "run/phase_inputs.hpp"
#include "support/base_deck.hpp"

namespace korva {
namespace {

namespace fs = std::filesystem;

// The process id in the name keeps test processes that run at the same time out of each other's
// files. The path is defined before the object that deletes the folder, and so still exists when
// that object's destructor uses it at exit.
const fs::path kTmp = fs::temp_directory_path() / ("korva-measured-" + std::to_string(::getpid()));

// The folder goes with the test process.
struct RemoveAtExit {
  ~RemoveAtExit() {
    // With an error code remove_all reports a file-system error instead of throwing, and an
    // exception leaving a destructor would end the process.
    std::error_code ec;
    fs::remove_all(kTmp, ec);
  }
} remove_at_exit;

// The state, file names and listing of one test run. The helper read() fills the listing; drive()
// returns its text and leaves this member alone.
struct Run {
  RunState st;
  FileNames names;
  std::string listing;
};

// The base deck: silicon (227) on a psi grid from -5 to 5 with 10 steps per
// degree, the I-prim interval -3..3, primary 2 2 2; line 4 chooses the
// radiation, line 8 is the chemical-symbol line.
std::unique_ptr<Run> silicon(const std::string& line4, const std::string& symbol_line) {
  fs::create_directories(kTmp);
  // (lines 1 to 10 of the base deck: no orientation matrix)
  const std::string deck = korva_test::base_deck(
      {{2, (kTmp / "d.ps").string()}, {4, line4}, {8, symbol_line}}, 10);
  auto r = std::make_unique<Run>();
  chuk1(r->st.extinction);
  std::istringstream in(deck);
  rec::RecordFile file(in);
  // The notes of the deck reader and the crystal report go into this local stream and are dropped,
  // so the listings that the tests search hold only what the measured-data code wrote.
  std::ostringstream out;
  write_notes(read_deck(file, r->st, r->names), out);
  Notes lattice_notes;
  // EXPECT and not ASSERT: the ASSERT macros return without a value, which does not compile in a
  // function that returns a pointer.
  EXPECT_TRUE(lattice_setup(r->st.lattice, 2, 2, 2, lattice_notes));
  crystal_phase(r->st, out);
  // The extremes start at 0 and 1e6, so the first stored value between them becomes both maximum
  // and minimum. A run that stores no point still shows these two numbers.
  r->st.measured.immax = 0;
  r->st.measured.immin = 1e6f;
  return r;
}

std::unique_ptr<Run> tube() { return silicon("Cu K-alpha", "Siv       0.0       0.0 0"); }
std::unique_ptr<Run> beamline() {
  return silicon("1  1.275  5.4309 1 1 1  59.", "Siv       0.0       0.0 0");
}
std::unique_ptr<Run> neutrons() { return silicon("3 1.0 0.01", "Siv     4.1491          0"); }

// What a reader reads of the run.
meas::ReaderInput input(RunState& st) { return reader_input(st); }

// A reading from the run's measured values onto its measured scan.
meas::Reading reading(RunState& st) {
  meas::Reading out;
  // The measured values are copied, so the run sees a reader's results only when read() assigns
  // them back. The scan is not copied back anywhere, yet the tests find the points in
  // st.scans.imeas: a reader writes through to the run's grid, and the run must outlive the
  // Reading.
  out.measured = st.measured;
  out.imeas = st.scans.imeas;
  return out;
}

// The format family a test expects. Tests with mixed cases also derive the radiation of the run
// from it, so that the registry arrives at the same family.
enum class Reader { cad4, hasyl4, neutron };

// Runs the reader of the run's radiation and a file named "data.<mext>" on
// the file text, as chosen by the registry, which must choose one of
// `reader`'s formats; `deck_tail` holds the extra deck lines. The reading is
// taken into the run as the run takes it.
std::string read(Run& r, Reader reader, const std::string& mext, const std::string& text,
                 const std::string& deck_tail = "") {
  const meas::Format* format = meas::select_format(r.st.radiation.radtype, "data." + mext);
  // The blank at the end makes the prefix test match the whole first word of the format's name.
  const std::string_view family = reader == Reader::cad4     ? "cad4 "
                                  : reader == Reader::hasyl4 ? "hasyl4 "
                                                             : "neutron ";
  EXPECT_TRUE(format && format->name.starts_with(family)) << mext;
  // A failed EXPECT does not stop the function, so a null format has to return here before it is
  // used below.
  if (!format) return r.listing = "";
  // The flag goes in as 1, the state of a run that asks for its measured scan, and is cleared
  // below if the reader reports that it used no scan. Tests read the outcome from this flag.
  r.st.deck.lmeas = 1;
  // Two separate inputs: the data file itself, and the deck lines that follow the base deck, from
  // which the beamline reader takes its reflection keys and its filter and dead-time values.
  std::istringstream in(text), deck(deck_tail);
  rec::RecordFile file(in), deckfile(deck);
  meas::Reading out = reading(r.st);
  EXPECT_EQ(format->read(input(r.st), file, deckfile, out), meas::ReadStatus::complete)
      << notes_text(out.notes);
  r.st.measured = out.measured;
  if (!out.scan_used) r.st.deck.lmeas = 0;
  r.listing = notes_text(out.notes);
  return r.listing;
}

// ---- diffractometer blocks written in the documented columns

std::string cad4_block(int h, int k, int l, const std::string& flag, int n, int b1, int peak,
                       int b2, float theta, int s1, int s96, int middle) {
  // A block is ten lines: a header, theta, and eight rows of twelve counts, 96 in all. Each layout
  // call gives one line with its line end.
  static const rec::Layout k1(R"(( 10X, 3I5, 1X, A1, 3X, "**", 8X, I3, I6, I7, I6 ))");
  static const rec::Layout k2("( 10X, F8.3 )");
  static const rec::Layout kp("( 11X, 3I4, 1X, 3I4, 1X, 3I4, 1X, 3I4 )");
  std::string s = k1(h, k, l, flag, n, b1, peak, b2) + k2(theta);
  for (int row = 0; row < 8; ++row) {
    int v[12];
    // Every count gets the middle value first; then s1 replaces the first of the 96 and s96 the
    // last, which leaves 94 middle counts.
    for (int i = 0; i < 12; ++i) v[i] = middle;
    if (row == 0) v[0] = s1;
    if (row == 7) v[11] = s96;
    s += kp(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]);
  }
  return s;
}

// A block of the primary reflection differs from a reference block only in its header, which has
// psi and no flag. The background and peak counts are 0, so the rate has to come from the 96
// single counts.
std::string cad4_primary(float psi, int n, int s1, int s96, int middle) {
  static const rec::Layout k1(R"(( 10X, 3I5, 5X, "**", F7.2, I4, I6, I7, I6 ))");
  std::string block = cad4_block(2, 2, 2, " ", n, 0, 0, 0, 28.805f, s1, s96, middle);
  // Everything after the first line end is kept, so the new header goes before the nine remaining
  // lines of the ordinary block.
  return k1(2, 2, 2, psi, n, 0, 0, 0) + block.substr(block.find('\n') + 1);
}

// ---- beamline blocks

std::string beam_block(int h, int k, int l, float intensity, float error, int code, float p,
                       float two_theta, int npts, float ts, float psi, float v,
                       const std::vector<int>& a, const std::vector<int>& b) {
  static const rec::Layout k1("( 3I4, 2F9.2, I3, 5F8.3, I7 )");
  static const rec::Layout k2("( 20X, I3, F5.1, F6.2, F7.3, 4F8.3, I7 )");
  static const rec::Layout k3("( 3F8.1 )");
  static const rec::Layout k10("( 10I8 )");
  // Three header lines, then the counts, the monitor counts and a row of zeros of the same length.
  // The number of points is passed apart from the vectors and must agree with their size. The
  // header holds two theta, while the listing shows theta: 23.462 is found there as 11.731.
  std::string s = k1(h, k, l, intensity, error, code, p, two_theta, 0.f, 0.f, 0.f, 1) +
                  k2(npts, 0.f, ts, psi, 0.f, v, 0.f, 0.f, 0) + k3(0.f, 0.f, 0.f);
  auto arr = [](const std::vector<int>& x) {
    std::string t;
    // Right-aligns each number in eight columns. A number may have at most eight characters,
    // because the padding length is unsigned and would wrap around below zero.
    for (int i : x) t += std::string(8 - std::to_string(i).size(), ' ') + std::to_string(i);
    return t + "\n";
  };
  return s + arr(a) + arr(b) + arr(std::vector<int>(a.size(), 0));
}

// ---- the grid and the I-prim sums

TEST(MeasuredGrid, BoundsNearestIndexAndOverwrite) {
  auto r = tube();
  RunState& st = r->st;
  meas::Reading out = reading(st);
  meas::PrimaryScan scan;
  struct Point {
    float psi, value;
    bool stored;
  } points[] = {
      {-5.0f, 10.f, true},                         // psia itself
      {-5.001f, 99.f, false},                      // just outside
      {5.0f, 12.f, true},                          // psie itself
      {5.001f, 98.f, false},  {0.0f, 20.f, true},  // index 50
      {0.04f, 30.f, true},                         // index 50 again: overwrites
      {0.25f, 5.f, true},                          // 52.5: the half rounds up to 53
  };
  // The result tells whether the point fell on the grid. The index is the nearest step from -5:
  // 0.04 gives 50.4 and so 50, the index that 0.0 already has.
  for (const Point& p : points) {
    EXPECT_EQ(meas::primary_point(st.deck, out, scan, p.psi, p.value, 0.5f), p.stored) << p.psi;
  }
  const auto& im = st.scans.imeas;
  // Ten degrees at 10 steps per degree, with both ends included, make 101 points.
  ASSERT_EQ(im.size(), 101u);
  EXPECT_EQ(im[0], 10.f);
  EXPECT_EQ(im[100], 12.f);
  EXPECT_EQ(im[50], 30.f);
  EXPECT_EQ(im[53], 5.f);
  // 1e20 marks a grid point that has no measured value; the skip tests look for the same mark.
  EXPECT_EQ(im[52], 1e20f);
  // Counts accepted points, not filled grid entries: five were stored, but only four indices are
  // filled because 50 was written twice.
  EXPECT_EQ(scan.stored, 5);
  // Both points of index 50 are in the extremes and in the mean.
  EXPECT_EQ(out.measured.immax, 30.f);
  EXPECT_EQ(out.measured.psimmax, 0.04f);
  EXPECT_EQ(out.measured.immin, 5.f);
  EXPECT_EQ(scan.counted, 3);  // 0, 0.04, 0.25 lie in -3..3
  // 20 + 30 + 5. The overwritten 20 still counts, while the points at -5 and 5 are on the grid but
  // outside the I-prim interval.
  EXPECT_FLOAT_EQ(scan.sum, 55.f);
  meas::end_of_scan(input(st), scan, meas::Spelling::other, 0.f, out);
  EXPECT_FLOAT_EQ(out.measured.ipmeas, 55.f / 3);
  // Three equal errors of 0.5 give 0.5 again; they are not reduced by the square root of the
  // number of points, which would give 0.29.
  EXPECT_FLOAT_EQ(out.measured.ipmerr, 0.5f);
  EXPECT_TRUE(out.scan_used);
  EXPECT_TRUE(out.notes.empty());
}

// The second point has the same value 7 at another psi and with another error. Only a strict
// comparison keeps psi -1 and error 1; one that also accepts equality would move both extremes to
// the later point.
TEST(MeasuredGrid, EqualExtremesKeepTheFirst) {
  auto r = tube();
  meas::Reading out = reading(r->st);
  meas::PrimaryScan scan;
  meas::primary_point(r->st.deck, out, scan, -1.f, 7.f, 1.f);
  meas::primary_point(r->st.deck, out, scan, 1.f, 7.f, 2.f);
  EXPECT_EQ(out.measured.psimmax, -1.f);
  EXPECT_EQ(out.measured.psimmin, -1.f);
  EXPECT_EQ(out.measured.imminerr, 1.f);
}

TEST(MeasuredGrid, EndMessageSpellings) {
  for (const auto spelling : {meas::Spelling::cad4, meas::Spelling::other}) {
    auto r = tube();
    r->st.deck.lmeas = 1;
    meas::Reading out = reading(r->st);
    // A scan without a single stored point makes end_of_scan warn and leave scan_used false. The
    // two spellings differ only in the blank after "missing,", so the search text has to be exact.
    meas::end_of_scan(input(r->st), meas::PrimaryScan{}, spelling, 0.f, out);
    ASSERT_EQ(out.notes.size(), 1u);
    EXPECT_EQ(out.notes[0].kind, NoteKind::kWarning);
    EXPECT_NE(out.notes[0].text.find(spelling == meas::Spelling::cad4
                                         ? " The scan file is missing, or\n"
                                         : " The scan file is missing,or\n"),
              std::string::npos);
    EXPECT_FALSE(out.scan_used);
  }
}

// ---- the reference model in the kinematic limit

// With blocks so small that extinction vanishes (chuk(x -> 0) = 1), a crystal
// so small that Y = 1 and no absorption, the reflectivity is the kinematic
// q = lambda L tbar (F fscale)^2 p.
TEST(MeasuredReference, KinematicLimitByHand) {
  struct Case {
    Reader reader;
    float theta, pol;
  } cases[] = {
      {Reader::cad4, 30.f, 0.f}, {Reader::hasyl4, 20.f, 0.9f}, {Reader::neutron, 25.f, 0.f}};
  for (const Case& c : cases) {
    auto r = c.reader == Reader::cad4     ? tube()
             : c.reader == Reader::hasyl4 ? beamline()
                                          : neutrons();
    RunState& st = r->st;
    // The two radii have different units. The mean path through a sphere is 4/3 of its radius, so
    // this block gives the tbar used below: 1e-3 x 1e-4 cm x 4/3 = 1.33e-7 cm.
    st.deck.rb = 1e-3f;  // micrometres
    st.deck.r = 1e-7f;   // cm
    // Without absorption the factor astar must be exactly 1.
    st.primary.mur = 0.f;
    meas::Reference ref;
    ref.h = 1;
    ref.k = 1;
    ref.l = 1;
    ref.theta = c.theta;
    ref.iw = 1000.f;
    ref.pol = c.pol;
    const auto inst = c.reader == Reader::cad4     ? meas::Instrument::cad4
                      : c.reader == Reader::hasyl4 ? meas::Instrument::beamline
                                                   : meas::Instrument::neutron;
    meas::Reading out = reading(st);
    // The call takes indices, theta, intensity and polarisation from ref, writes F, the correction
    // factors, q and I0 back into it, and adds the reflection to the sums in out.
    ASSERT_EQ(meas::reference_reflection(input(st), inst, ref, out), meas::RefStatus::ok)
        << notes_text(out.notes);
    EXPECT_TRUE(out.notes.empty());
    const Measured& sums = out.measured;
    const double th = c.theta * M_PI / 180.0, c2 = std::cos(2 * th);
    const double m = st.radiation.m;
    // The polarisation factor by hand. For the beamline case, P = 0.9 and theta = 20 give
    // cos(40)^2 = 0.587 and p = (1.9 + 0.1 x 0.587) / 2 = 0.979. Neutrons have no such factor.
    const double p = inst == meas::Instrument::cad4 ? (c2 * c2 + m) / (1 + m)
                     : inst == meas::Instrument::beamline
                         ? ((1 + c.pol) + (1 - c.pol) * c2 * c2) / 2
                         : 1.0;
    const double kf = double(ref.f) * st.primary.fscale;
    const double tbar = 1e-3 * 1e-4 * 4.0 / 3.0;
    // The 1e-8 turns the wavelength from angstroms into centimetres to match tbar, and 1 / sin(2
    // theta) is the Lorentz factor L.
    const double q = st.radiation.lambda1 * 1e-8 / std::sin(2 * th) * tbar * kf * kf * p;
    EXPECT_NEAR(ref.p, p, 1e-6);
    EXPECT_NEAR(ref.yp, 1.0, 1e-4);
    EXPECT_EQ(ref.yblock, 1.f);
    EXPECT_EQ(ref.astar, 1.f);
    EXPECT_NEAR(ref.q / q, 1.0, 2e-4);
    const double area = st.primary.cross_section;
    // 0.01745329 is 1 / 57.29578, radians per degree, so the neutron value is the same expression
    // as the beamline's, written another way. Division by the cross-section then gives the sum.
    if (inst == meas::Instrument::neutron) {
      EXPECT_NEAR(ref.i0q / (1000.0 * 0.01745329 / q), 1.0, 2e-4);
      EXPECT_NEAR(sums.i0sum / (1000.0 / (q * area * 57.29578)), 1.0, 2e-4);
    } else {
      // The tube's intensity holds both K-alpha lines, the second half as strong as the first. The
      // 1.5 reduces it to K-alpha1, and the driver multiplies by the same 1.5 for its report on
      // both lines.
      const double i0q = 1000.0 / (q * 57.29578) / (inst == meas::Instrument::cad4 ? 1.5 : 1.0);
      EXPECT_NEAR(ref.i0q / i0q, 1.0, 2e-4);
      EXPECT_NEAR(sums.i0sum / (i0q / area), 1.0, 2e-4);
    }
    EXPECT_EQ(sums.nref, 1);
  }
}

// F just below 2 is listed but does not count for the diffractometer; the
// beamline counts every F.
TEST(MeasuredReference, Cad4CountsOnlyFAtLeastTwo) {
  for (const float target : {1.9f, 2.1f}) {
    auto r = tube();
    RunState& st = r->st;
    Notes sink;
    // F of 1 1 1 for the unchanged crystal, at sin(theta) / lambda with theta turned into radians.
    // value() throws if the calculation failed, which fails the test.
    const float f = fcalc1(1, 1, 1, std::sin(14.221f * 0.0174533f) / st.radiation.lambda1,
                           st.symmetry, st.crystal, st.sfwork, sink)
                        .value()
                        .f;
    // F is linear in the occupancies, so multiplying each by target / f brings F to the target.
    for (Atom& a : st.crystal.atoms) a.occ = a.occ * target / f;
    // The occupancies changed after the crystal report, so the structure-factor work data must be
    // prepared again before the reader calculates F.
    sf_prepare(st.sfwork, st.symmetry, st.crystal);
    const std::string listing = read(*r, Reader::cad4, "obs", "1 1 1 14.221 0. 5000.\n");
    // The row with F appears in both cases; only the count of reflections used tells 1.9 from 2.1.
    EXPECT_NE(listing.find("  1  1  1  14.221   5000.00      " +
                           std::string(target < 2 ? "1.90" : "2.10")),
              std::string::npos)
        << listing;
    EXPECT_EQ(st.measured.nref, target < 2 ? 0 : 1);
  }
}

// ---- the driver: the 1.5 of the K-alpha doublet, radtype 2

std::string write_file(const std::string& name, const std::string& text) {
  fs::create_directories(kTmp);
  const std::string path = (kTmp / name).string();
  // The temporary stream closes at the end of this statement, so the text is in the file before
  // the driver opens it.
  std::ofstream(path) << text;
  // The file name is a field of 72 columns filled with blanks. The path must not be longer than
  // that, since the unsigned difference would wrap around.
  return path + std::string(72 - path.size(), ' ');
}

// Runs the whole phase on a real file, unlike read(), which calls one reader on text in memory.
// The deck has no further lines, so the files used here must need none.
std::string drive(Run& r, const std::string& name, const std::string& text) {
  r.names.measfile = write_file(name, text);
  r.st.deck.lmeas = 1;
  std::istringstream empty;
  rec::RecordFile deck(empty);
  std::ostringstream out;
  measured_phase(r.st, r.names, deck, out);
  return out.str();
}

TEST(MeasuredDriver, TubeReportsBothKAlphaLines) {
  auto r = tube();
  const std::string listing =
      drive(*r, "ref.obs", "1 1 1 14.221 0. 5000.\n2 2 0 23.651 0. 8000.\n");
  const Measured& m = r->st.measured;
  ASSERT_EQ(m.nref, 2);
  EXPECT_EQ(r->st.radiation.i0, m.i0sum);
  static const rec::Layout k("( E10.4 )");
  // The factor 0.01 turns a value per square centimetre into one per square millimetre, and 1.5
  // adds the second K-alpha line.
  std::string i0 = k(0.01f * r->st.radiation.i0 * 1.5f);
  // The layout ends its text with a line end, which is removed so that the search does not depend
  // on what follows the number.
  i0.pop_back();
  EXPECT_NE(listing.find(" I0(K-alpha1+2; counts * mm-2 * sec-1)  :" + i0), std::string::npos)
      << listing;
  EXPECT_EQ(listing.find("Scale factor estimated"), std::string::npos);
}

TEST(MeasuredDriver, SecondSynchrotronFormReadsNothing) {
  auto r = silicon("2  1.275  5.4309 1 1 1  59.", "Siv       0.0       0.0 0");
  const float i0 = r->st.radiation.i0;
  // The record carries the indices of the primary reflection, yet nothing of it may arrive: the
  // extremes keep their starting values, I0 stays as it was and the scale comes from that I0.
  const std::string listing = drive(*r, "scan.fio", "   2   2   2 anything\n");
  EXPECT_NE(listing.find(" reflections of the file:"), std::string::npos);
  EXPECT_NE(listing.find(" There are no reference reflections in the file"), std::string::npos);
  EXPECT_NE(listing.find(" Scale factor estimated from the incident intensity I0:"),
            std::string::npos);
  EXPECT_EQ(r->st.deck.lmeas, 1);
  EXPECT_EQ(r->st.measured.immax, 0.f);
  EXPECT_EQ(r->st.measured.immin, 1e6f);
  EXPECT_EQ(r->st.radiation.i0, i0);
  EXPECT_EQ(r->st.measured.unused,
            "korva reads no measured-data file for the radiation of deck line 4 (synchrotron, P "
            "= -1)");
}

// The ending of the name chooses the form: list records in a file of
// another ending are read as the instrument's own blocks, which they do not
// open, and the run gets the message of a missing primary scan.
TEST(MeasuredDriver, EndingChoosesTheForm) {
  const std::string list = "1 1 1 14.221 0. 5000.\n2 2 2 28.805 0. 70.\n";
  const std::string beam_list = "1 1 1 11.731 0. 5000. 0.95\n2 2 2 23.989 0. 70. 0.95\n";
  struct Case {
    const char* name;
    // A pointer to the function that builds the run, so that each case starts from a fresh one.
    decltype(&tube) run;
    std::string file, text, missing;  // "" = the scan is there
  } cases[] = {
      {"tube, .obs", tube, "ref.obs", list, ""},
      {"tube, .dat", tube, "ref.dat", list, " The scan file is missing, or\n"},
      {"beamline, .obs", beamline, "ref.obs", beam_list, ""},
      {"beamline, .fio", beamline, "ref.fio", beam_list, " The scan file is missing,or\n"},
      {"neutrons, any ending", neutrons, "ref.dat", list, ""},
  };
  for (const Case& c : cases) {
    auto r = c.run();
    const std::string listing = drive(*r, c.file, c.text);
    if (c.missing.empty()) {
      EXPECT_EQ(listing.find(" The scan file is missing"), std::string::npos) << c.name << listing;
      EXPECT_EQ(r->st.deck.lmeas, 1) << c.name;
      EXPECT_EQ(r->st.scans.imeas[50], 70.f) << c.name;
      // The list has two records, but 2 2 2 is the primary reflection and goes into the scan at
      // psi 0, index 50. Only 1 1 1 is left as a reference.
      EXPECT_EQ(r->st.measured.nref, 1) << c.name;
    } else {
      EXPECT_NE(listing.find(c.missing), std::string::npos) << c.name << listing;
      EXPECT_EQ(r->st.deck.lmeas, 0) << c.name;
      EXPECT_EQ(r->st.measured.nref, 0) << c.name;
      EXPECT_NE(listing.find(" There are no reference reflections in the file"), std::string::npos)
          << c.name;
    }
  }
}

// A file that cannot be opened and a structure factor that fails end the
// run: the failure's records are the listing's part of the stretch up to its
// message, which nothing of the stretch has written before; its summary and
// the deck line at fault go to standard error.
TEST(MeasuredDriver, FailuresEndTheRun) {
  const std::string missing = (kTmp / "no-such-file").string();
  struct Case {
    const char* name;
    std::string file, text;  // "" text: no file written
    // The records must begin with "first" and contain "last" somewhere. An empty summary means
    // that the expected one is made from the records themselves by message_summary.
    std::string first, last, summary, line;
  } cases[] = {
      {"missing file", missing, "", "\n\n     " + missing,
       " there is no such file or directory, or the file is empty,\n check your input!\n",
       "the measured-data file \"" + missing + "\" cannot be read: No such file or directory",
       "12"},
      {"structure factor", "", "1 1 1 14.221 0. 5000.\n",
       " Calculation of the scale factor using the reference reflections of the file:\n",
       "please check the corresponding temperature parameters:\n", "", "9"},
  };
  for (const Case& c : cases) {
    auto r = tube();
    if (!c.text.empty()) {
      r->names.measfile = write_file("sf.obs", c.text);
      // Every reflection's temperature factor above 1, after the crystal report.
      for (Atom& a : r->st.crystal.atoms) a.b = {-0.001f, -0.001f, -0.001f, 0.f, 0.f, 0.f};
      sf_prepare(r->st.sfwork, r->st.symmetry, r->st.crystal);
    } else {
      r->names.measfile = c.file;
      // Filled with blanks to the 72 columns of the field; the expected messages show the name
      // without them.
      r->names.measfile.resize(72, ' ');
    }
    r->st.deck.lmeas = 1;
    const Measured before = r->st.measured;
    std::istringstream empty;
    rec::RecordFile deck(empty);
    std::ostringstream out;
    try {
      measured_phase(r->st, r->names, deck, out);
      // Records the missing exception without leaving the loop, so the checks on the listing and
      // the state below still run.
      ADD_FAILURE() << c.name << ": no failure\n" << out.str();
    } catch (const Failure& f) {
      EXPECT_EQ(f.phase, Phase::kMeasuredData) << c.name;
      ASSERT_FALSE(f.records.empty()) << c.name;
      EXPECT_EQ(f.records.back().kind, NoteKind::kError) << c.name;
      const std::string records = notes_text(f.records);
      EXPECT_TRUE(records.starts_with(c.first)) << c.name << "\n" << records;
      EXPECT_TRUE(records.find(c.last) != std::string::npos) << c.name << "\n" << records;
      EXPECT_EQ(f.what(), c.summary.empty() ? message_summary(records) : c.summary) << c.name;
      EXPECT_EQ(f.fault.line, c.line) << c.name;
    }
    // A failed phase must leave no trace: nothing in the listing, and the flag and the minimum as
    // they were before the call.
    EXPECT_EQ(out.str(), "") << c.name;
    EXPECT_EQ(r->st.deck.lmeas, 1) << c.name;
    EXPECT_EQ(r->st.measured.immin, before.immin) << c.name;
  }
}

// ---- CAD-4 count rates

TEST(MeasuredCad4, RatesErrorsAndBackground) {
  struct Case {
    int n;
    float rate, err, bkg;
  };
  // S = 94 x 10 + s1 + s96 with s1 = 6, s96 = 4: S = 950.
  const float fa = 12.179f;
  // With n = 2 the gross rate is 16.48 x 950 / 60 / 2 = 130.47 and the background 52.74, from the
  // last count 4 taken for all 96 steps, so 77.73 is stored. A negative n means that the
  // attenuator was in, which multiplies rate, background and error by fa.
  const Case cases[] = {
      {2, 16.48f * 950 / 60 / 2, 16.49f / 60 * std::sqrt(48.f * 10 + 950) / 2,
       16.48f * 4 / 2 * 96 / 60},
      {-2, fa * 16.48f * 950 / 60 / 2, 16.48f * std::sqrt(48.f * 10 + 950) / 2 * fa / 60,
       16.48f * 4 * fa / 2 * 96 / 60},
  };
  for (const Case& c : cases) {
    auto r = tube();
    read(*r, Reader::cad4, "dat", "text\n" + cad4_primary(0.f, c.n, 6, 4, 10) + "more text\n");
    const Measured& m = r->st.measured;
    EXPECT_NEAR(m.bkg, c.bkg, 1e-4f * c.bkg);
    EXPECT_NEAR(m.immax, c.rate - c.bkg, 1e-4f * c.rate);
    // The tighter tolerance matters: the error uses 16.49 without the attenuator and 16.48 with
    // it, a relative difference of 6e-4 that must show.
    EXPECT_NEAR(m.immaxerr, c.err, 1e-5f * c.err);
    EXPECT_NEAR(r->st.scans.imeas[50], c.rate - c.bkg, 1e-4f * c.rate);
    // The only point lies at psi 0, inside the I-prim interval, so the mean equals that point.
    EXPECT_NEAR(m.ipmeas, c.rate - c.bkg, 1e-4f * c.rate);
    EXPECT_EQ(r->st.deck.lmeas, 1) << r->listing;
  }
}

TEST(MeasuredCad4, ReferenceBlocksFlagAndAttenuator) {
  auto r = tube();
  // Only blocks with the flag "I" are taken as references, so the second block is passed over. The
  // first gives 16.48 x (30000 - 240) / 60 / 4 = 2043.52, the third 16.48 x 29760 / 60 / 3 x
  // 12.179 = 33184.04.
  const std::string file = cad4_block(1, 1, 1, "I", 4, 60, 30000, 60, 14.221f, 0, 0, 0) +
                           cad4_block(2, 2, 0, " ", 4, 60, 30000, 60, 23.651f, 0, 0, 0) +
                           cad4_block(2, 2, 0, "I", -3, 60, 30000, 60, 23.651f, 0, 0, 0);
  const std::string listing = read(*r, Reader::cad4, "dat", file);
  // I*omega = 16.48 (P - 2 (B1 + B2)) / 60 / n, with |n| and fa when attenuated.
  EXPECT_NE(listing.find("  1  1  1  14.221   2043.52"), std::string::npos) << listing;
  EXPECT_NE(listing.find("  2  2  0  23.651  33184.04"), std::string::npos) << listing;
  EXPECT_EQ(r->st.measured.nref, 2);
  // The file has no block of the primary reflection 2 2 2, so the scan is given up although the
  // references were used.
  EXPECT_EQ(r->st.deck.lmeas, 0);
  EXPECT_NE(listing.find(" The scan file is missing, or"), std::string::npos);
}

// ---- beamline: dead times from the deck as typed, from the file in microseconds

TEST(MeasuredBeamline, DeadTimesOfDeckAndFile) {
  // Counts 1000 in 1 s with tau1 = 5e-4 s: 1000 / (1 - 0.5) = 2000 per
  // monitor rate 100 (tau2 = 0): 20; bkg = 20 x npts (2) x v (1).
  const std::string block =
      beam_block(2, 2, 2, 50.f, 1.f, 0, 0.95f, 47.978f, 2, 1.f, 0.f, 1.f, {1000, 1000}, {100, 100});
  // The file's own filter block: four lines, with the filter factors in the first and the dead
  // times in microseconds in the second, so 500 there equals 5e-4 on the deck line.
  auto filter = [](float tau1) {
    static const rec::Layout k1(R"(( "Filter factors", 10X, 3F8.3 ))");
    static const rec::Layout k4("( 24X, F8.0 )");
    return k1(1.f, 1.f, 1.f) + k1(tau1, 0.f, 0.f) + "skipped\n" + k4(1.f);
  };
  struct Case {
    const char* name;
    std::string deck_tail, file;
    float bkg;
  } cases[] = {
      {"deck", "1 1 1\n999\n1. 1. 1. 5e-4 0. 0. 1. 1.\n", block, 40.f},
      {"deck typed, file block ignored", "999\n1. 1. 1. 5e-4 0. 0. 1. 1.\n", filter(200.f) + block,
       40.f},
      {"file, later block ignored", "1 1 1\n", filter(500.f) + filter(200.f) + block, 40.f},
  };
  // If the 200 microseconds of the ignored block were used, the rate would be 1000 / (1 - 0.2) =
  // 1250 and the background 25, so the expected 40 shows which source was taken.
  for (const Case& c : cases) {
    auto r = beamline();
    read(*r, Reader::hasyl4, "fio", c.file, c.deck_tail);
    EXPECT_NEAR(r->st.measured.bkg, c.bkg, 1e-3f) << c.name << "\n" << r->listing;
    EXPECT_EQ(r->st.scans.imeas[50], 50.f) << c.name;  // the header intensity, unchanged
  }
}

TEST(MeasuredBeamline, DuplicateDeckKeyMatchedOnce) {
  auto r = beamline();
  const std::string file =
      beam_block(1, 1, 1, 5000.f, 10.f, 0, 0.95f, 23.462f, 2, 1.f, 0.f, 1.f, {1, 1}, {1, 1});
  const std::string listing = read(*r, Reader::hasyl4, "fio", file, "1 1 1\n1 1 1\n999\n");
  EXPECT_EQ(r->st.measured.nref, 1);
  // The first and the last place of theta in the listing are the same, so the reflection has one
  // row although the deck names it twice.
  EXPECT_EQ(listing.find("11.731"), listing.rfind("11.731")) << listing;
}

// ---- records that cannot be used

TEST(MeasuredSkips, RecordsThatWouldDivideByZero) {
  // Each record has a zero divisor: n or the counting time itself, 1 - 2 x 0.5 in the dead-time
  // case, sin(2 theta) at 0 and 90 degrees, or F of 2 0 0, which the silicon structure
  // extinguishes. The reader must name the reason, skip the record and still finish.
  struct Case {
    const char* name;
    Reader reader;
    std::string mext, file, deck_tail, reason;
  } cases[] = {
      {"cad4 primary n = 0", Reader::cad4, "dat", cad4_primary(0.f, 0, 5, 5, 10), "",
       "scan-speed number 0"},
      {"cad4 reference n = 0", Reader::cad4, "dat",
       cad4_block(1, 1, 1, "I", 0, 60, 30000, 60, 14.221f, 0, 0, 0), "", "scan-speed number 0"},
      {"beamline ts = 0", Reader::hasyl4, "fio",
       beam_block(2, 2, 2, 50.f, 1.f, 0, 0.95f, 47.978f, 2, 0.f, 0.f, 1.f, {10, 10}, {10, 10}),
       "999\n1. 1. 1. 0. 0. 0. 1. 1.\n", "counting time 0"},
      {"beamline dead time", Reader::hasyl4, "fio",
       beam_block(2, 2, 2, 50.f, 1.f, 0, 0.95f, 47.978f, 2, 1.f, 0.f, 1.f, {2, 10}, {10, 10}),
       "999\n1. 1. 1. 0.5 0. 0. 1. 1.\n", "dead-time correction divides by 0"},
      {"theta 0", Reader::neutron, "neu", "1 1 1 0. 0. 100.\n", "", "theta not inside 0 to 90"},
      {"theta 90", Reader::cad4, "obs", "1 1 1 90. 0. 100.\n", "", "theta not inside 0 to 90"},
      {"F = 0", Reader::hasyl4, "obs", "2 0 0 16.4 0. 100. 0.9\n", "", "structure factor 0"},
  };
  for (const Case& c : cases) {
    auto r = c.reader == Reader::cad4     ? tube()
             : c.reader == Reader::hasyl4 ? beamline()
                                          : neutrons();
    const std::string listing = read(*r, c.reader, c.mext, c.file, c.deck_tail);
    EXPECT_NE(listing.find(" not usable (" + c.reason), std::string::npos) << c.name << listing;
    EXPECT_EQ(r->st.measured.nref, 0) << c.name;
    EXPECT_EQ(r->st.scans.imeas[50], 1e20f) << c.name;
    // The cases with a reference record end with 0 as well, because their files hold no record of
    // the primary reflection.
    EXPECT_EQ(r->st.deck.lmeas, 0) << c.name;
  }
}

// ---- why a scan was not used, and where a file ends inside a record

// The first n lines of a text.
std::string first_lines(const std::string& text, int n) {
  std::size_t end = 0;
  // The text must have at least n line ends: a search that finds none returns npos, and npos + 1
  // is 0, which would start again at the beginning.
  for (int i = 0; i < n; ++i) end = text.find('\n', end) + 1;
  return text.substr(0, end);
}

TEST(MeasuredUnused, ReasonAndCut) {
  const std::string kPrimary = "the primary reflection 2 2 2";
  const std::string kScan = ", outside the scan from -5.00 to 5.00 (deck line 6)";
  struct Case {
    const char* name;
    Reader reader;
    std::string mext, file, deck_tail, unused, cut;
  } cases[] = {
      {"used", Reader::neutron, "neu", "1 1 1 14.221 0. 5000.\n2 2 2 28.805 0. 70.\n", "", "", ""},
      {"other indices", Reader::cad4, "obs", "1 1 1 14.221 0. 5000.\n2 2 0 28.805 0. 70.\n", "",
       "the file holds no record of " + kPrimary + " (deck line 10)", ""},
      {"outside the scan", Reader::cad4, "obs", "2 2 2 28.805 20. 70.\n2 2 2 28.805 -7.5 70.\n", "",
       "its 2 records of " + kPrimary + " lie at psi -7.50 to 20.00" + kScan, ""},
      {"one outside", Reader::hasyl4, "obs", "2 2 2 23.989 6. 70. 0.95\n", "",
       "its record of " + kPrimary + " lies at psi 6.00" + kScan, ""},
      {"not usable", Reader::cad4, "dat", cad4_primary(0.f, 0, 5, 5, 10), "",
       "its record of " + kPrimary + " inside the scan is not usable (scan-speed number 0)", ""},
      {"beamline not usable", Reader::hasyl4, "fio",
       beam_block(2, 2, 2, 50.f, 1.f, 0, 0.95f, 47.978f, 2, 0.f, 0.f, 1.f, {10, 10}, {10, 10}),
       "999\n1. 1. 1. 0. 0. 0. 1. 1.\n",
       "its record of " + kPrimary + " inside the scan is not usable (counting time 0)", ""},
      {"list cut, used", Reader::cad4, "obs", "2 2 2 28.805 0. 70.\n\n1 1 1\n14.221\n", "", "",
       "the file ends inside a record that begins on its line 3 (4 of its 6 values are there)"},
      {"blocks cut in the primary's", Reader::cad4, "dat",
       "text\n" + first_lines(cad4_primary(0.f, 4, 6, 4, 10), 5), "",
       "the file holds no complete record of " + kPrimary + " (deck line 10)",
       "the file ends inside the block of 2 2 2 that begins on its line 2 (5 of its 10 lines are "
       "there)"},
      {"beamline blocks cut", Reader::hasyl4, "fio",
       first_lines(
           beam_block(2, 2, 2, 50.f, 1.f, 0, 0.95f, 47.978f, 2, 1.f, 0.f, 1.f, {10, 10}, {10, 10}),
           2),
       "999\n1. 1. 1. 0. 0. 0. 1. 1.\n",
       "the file holds no complete record of " + kPrimary + " (deck line 10)",
       "the file ends inside the block of 2 2 2 that begins on its line 1 (2 lines are there)"},
  };
  for (const Case& c : cases) {
    auto r = c.reader == Reader::cad4     ? tube()
             : c.reader == Reader::hasyl4 ? beamline()
                                          : neutrons();
    read(*r, c.reader, c.mext, c.file, c.deck_tail);
    EXPECT_EQ(r->st.measured.unused, c.unused) << c.name << "\n" << r->listing;
    EXPECT_EQ(r->st.measured.cut, c.cut) << c.name;
    // In these cases an empty reason goes with a scan in use. A cut alone does not clear the flag.
    EXPECT_EQ(r->st.deck.lmeas, c.unused.empty() ? 1 : 0) << c.name;
  }
}

}  // namespace
}  // namespace korva
