// The groups of the run state, one plain struct per owner, each written by
// the phase that owns it and read by the later ones (output/run_state.hpp
// bundles them for the output layer and the driver; the phases below take
// the groups they read):
//
//   deck       - the deck reader (run/deck.cpp)
//   radiation  - the deck reader (line 4 and the wavelength band)
//   symmetry, crystal - the deck reader with the space-group table, the
//                scattering lookups and the centring copies (crystal/)
//   lattice    - the lattice set-up (crystal/lattice.cpp)
//   extinction, sfwork - the extinction table (filled at the start) and the
//                structure-factor work arrays (crystal/)
//   primary    - the primary reflection and the crystal report (crystal/report.cpp)
//   scans      - icalc and imeas: reserved by the deck reader, filled by the
//                simulation and the measured-data readers
//   measured   - the measured-data readers (measured/)
//   simulation - the event search, intensities and profile (simulation/)
//   output     - the listing summary, profile file and diagram (output/);
//                the two files are created by the deck reader and the run
//   control    - the time report and the failure summary
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "core/crystal.hpp"
#include "core/deck_fault.hpp"
#include "core/notes.hpp"
#include "core/pass.hpp"
#include "core/progress.hpp"
#include "core/radiation_kind.hpp"
#include "core/sf_table.hpp"
#include "core/sf_work.hpp"
#include "core/staged_file.hpp"
#include "core/zeit.hpp"

namespace korva {

// The three file names of a run, 72 characters each, blank-padded; a name
// of 72 blanks means none. Owned by the main program.
struct FileNames {
  std::string measfile = std::string(72, ' ');
  std::string calfile = std::string(72, ' ');
  std::string psfile = std::string(72, ' ');
};

struct Deck {
  std::string title;                // line 1, 80 characters; the provisional heading for |F| > 2
  std::string title_line;           // line 1 as read, without its trailing blanks
  std::string radline;              // line 4, 72 characters
  float div_par = 0, div_norm = 0;  // beam divergences (degrees)
  float r = 0;                      // crystal radius (cm after line 5)
  float rb = 0;                     // mosaic-block radius (micrometres)
  float eta = 0;                    // mosaic spread (degrees)
  float tbar = 0;                   // mean path through a block (cm)
  float psia = 0, psie = 0;         // calculated psi scan (degrees)
  float zswin = 0, zsw = 0;         // steps per degree, signed and absolute
  int nnn = 0;                      // phase-shift interval factor
  float drumin = 0;                 // listing threshold on the peak estimate
  float threshold = 0;              // profile threshold, 0.01 drumin
  float iplotmax = 0;               // upper end of the diagram's intensity axes
  int sgno = 0;
  int nat = 0;  // atom lines on the deck
  int ntyp = 0;
  int hp = 0, kp = 0, lp = 0;  // primary reflection
  float fpin = 0, phin = 0;    // its amplitude and phase (radians)
  float psiia = 0, psiie = 0;  // psi interval of the measured primary
  std::array<float, 9> ub{};   // u1..u9 in read order
  int ubflag = 0;
  int lmeas = 0;
};

struct Radiation {
  float lambda1 = 0, dlam1 = 0, w1 = 0;
  float lambda2 = 0, dlam2 = 0, w2 = 0;
  float fa = 1, m = 1, p = 0;  // attenuator factor, tube constant, polarisation
  float i0 = 0;                // incident intensity, counts / cm^2 / s
  RadiationKind radtype = RadiationKind::kFreePair;
  std::string radname = "dl";  // the tube's name for the f' and f'' lookup, else "dl"
  float theta_m = 0, bw_m = 0;  // monochromator Bragg angle (rad) and width
  // The monochromator crystal: |H| / a of its reflection (1/angstrom), its
  // lattice constant (angstrom) and structure factor.
  float mono_q = 0, mono_a = 0, mono_f = 0;
  float lamlo = 0, lamhi = 0;   // wavelength band
  float delta1 = 0, delta2 = 0;
  float lambda = 0, dlam = 0;  // wavelength and dlam/lambda of the current pass
};

// A primary reflection with an amplitude above this gives provisional
// results: the listing warns and the diagram's title says so.
inline constexpr float kProvisionalF = 2.0f;

// The primary reflection and the bulk crystal values of the crystal report.
struct Primary {
  float stl = 0;                   // sin(theta)/lambda of the primary
  float fprim = 0;                 // amplitude (electrons or fm)
  float phase = 0, phase_deg = 0;  // phase in radians and degrees
  float fscale = 0;                // amplitude to cm^-1
  float cross_section = 0;         // pi R^2 (cm^2)
  float f000 = 0;
  float density = 0, mu = 0, mur = 0;  // g/cm^3, cm^-1, mu R
};

// The measured-data stretch: the measured scan of the primary and the
// incident intensity from the reference reflections.
struct Measured {
  float immax = 0, immaxerr = 0, psimmax = 0;
  float immin = 0, imminerr = 0, psimmin = 0;
  float bkg = 0;
  float ipmeas = 0, ipmerr = 0;  // mean measured primary over psiia..psiie
  float i0sum = 0;
  int nref = 0;
  // Why the file's measured scan was not used, and where the file ends
  // inside one of its records, as standard error says them ("" for
  // neither).
  std::string unused;
  std::string cut;
};

// What the measured scan holds where nothing was measured.
inline constexpr float kNotMeasured = 1e20f;

// The calculated and measured scans, indices 0..nstep, point i at
// psi = psia + i / zsw; imeas holds kNotMeasured where nothing was measured.
struct IntensityData {
  int nstep = 0;
  std::vector<float> icalc;
  std::vector<float> imeas;
  // psi of the grid points for the profile synthesis, psia + i / zsw, and
  // the psia and zsw they were made from (prepare_profile_grid).
  std::vector<float> psi;
  float psi_from = 0, psi_zsw = 0;
};

// What the results document keeps of a finished wavelength pass: its
// geometry and primary, its counts, the measured primary's share, and the
// events its listing printed, sorted by psi.
struct PassRecord {
  PassGeometry geom;
  PassPrimary prim;
  int hmax = 0, kmax = 0, lmax = 0;
  int nev360 = 0, nnear = 0, nlist = 0, nprager = 0;
  float ipmeas = 0, ipmerr = 0;
  std::vector<EventRecord> events;
};

struct Simulation {
  std::array<float, 3> refdir{};  // reference direction U of psi
  float psid = 0;                 // psi of U on the diffractometer (from UB)
  int pass = 0;                   // pass counter
  PassGeometry geom;              // the current pass
  PassPrimary prim;
  int hmax = 0, kmax = 0, lmax = 0;
  int nev360 = 0, nnear = 0, nlist = 0, nprager = 0;
  // The measured primary as this pass lists it: for a doublet the share of
  // its line, 2/3 of the measured value in the first pass, 1/3 in the second.
  float ipmeas_pass = 0, ipmerr_pass = 0;
  int nnear1 = 0, nlist1 = 0;  // the first pass's counts, for the diagram
  std::array<EventRecord, kMaxEvents> evtab{};
  std::array<EventCurve, kMaxEvents> geotab{};  // the first pass's curves, sorted by psi
  int nevt = 0;                 // event solutions in the profile
  float iprim = 0;              // calculated primary intensity over the passes
  float thmean = 0;             // primary Bragg angle (degrees), mean over the passes
  float icmax = 0, psimax = 0;  // extremes of the finished profile
  float icmin = 0, psimin = 0;
  std::vector<PassRecord> passes;  // every finished pass, for the results document
  SfTable sf_table;                // the structure factors of the event search
};

struct Output {
  StagedFile ps;                // the PostScript diagram (unit 7)
  StagedFile cal;               // the profile file (unit 12)
  int nshift = 0;               // psi shift of the fit, in grid steps
  float dpsi = 0;               // the same in degrees
  bool profile_failed = false;  // the profile file could not be created
};

// Wall time of the two parallel phases of the passes, summed over the
// passes (for the benchmarks; the listing's time reports are the timer's).
struct PhaseTimes {
  double structure_factors = 0;  // the table's structure factors (within search)
  double orbits = 0;   // the walk for the table's new orbits (within structure_factors)
  double search = 0;   // enumeration, structure factors, intensities, merging
  double profile = 0;  // profile synthesis
};

struct Control {
  Timer timer;
  PhaseTimes phases;
  // The one-line summary of a failure for standard error, where the phase
  // that failed knows more than its listing message says (a file's system
  // error), else the summary of the failure's records.
  std::string failure;
  // The line after it that names the deck line at fault, quotes it and says
  // what the reader found there (empty: none), and that deck line ("9").
  std::string deck_hint;
  std::string deck_hint_line;
  // What the phases say on standard error without ending the run (a deck
  // line that may not say what it seems, measured data not used), each line
  // as it follows "korva: warning: ".
  std::vector<std::string> warnings;
  // The deck's lines as read (the atom lines in order), and the values of
  // one of them that a phase refused: the run turns them into the deck hint
  // of a failure found after the deck.
  std::vector<DeckRecord> deck_lines;
  DeckFault fault;
  // The progress of a long run (none for a short one) and the estimate of
  // the work of its phases.
  Progress* progress = nullptr;
  RunWork work;
  // The benchmarks' comparison: every point's structure factors computed
  // where it is treated, as before the run's table.
  bool direct_structure_factors = false;
  // Set from outside to stop the run (core/cancel.hpp); none for the program.
  const std::atomic<bool>* cancel = nullptr;
  // The messages of the phases as the run printed them to the listing, in
  // order (the library's result hands them on).
  Notes notes;
};

}  // namespace korva
