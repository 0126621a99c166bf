// What the three measured-data readers share: the placement of a measured
// point of the primary reflection on the grid of the calculated scan, the
// extremes and the I-prim sums over psiia..psiie, the message at the end of
// the file, and the reflectivity model of a reference reflection (kinematic
// intensity with primary and secondary extinction and absorption) that turns
// its integrated intensity into an estimate of the incident intensity.
#pragma once

#include <string>
#include <string_view>

#include "core/notes.hpp"
#include "core/state.hpp"
#include "measured/reading.hpp"
#include "measured/unusable.hpp"

namespace korva::meas {

// Conversion of counts per minute to counts per second.
inline constexpr float kPerMinute = 0.016666668f;

// The I-prim sums and the number of primary points stored in imeas; and
// what the file held of the primary, to say why its scan is not used when
// no point was stored.
struct PrimaryScan {
  int stored = 0;    // points placed on the grid
  int counted = 0;   // of those, points inside psiia..psiie
  float sum = 0;     // sum of their values
  float errsum = 0;  // sum of their errors

  int records = 0;                        // records of the primary, wherever their psi
  float psi_low = 0, psi_high = 0;        // their psi range
  int inside = 0;                         // of those, records inside the scan
  int unusable = 0;                       // of these, records not usable
  Unusable why = Unusable::scan_speed_0;  // the reason of the last of them
  std::string cut;  // where the file ends inside a record (cut_text), "" where it does not
};

// The sums and the measured-scan values a reader fills, cleared at its start.
void start_reader(Measured& m);

// True when the record's indices are those of the primary reflection.
bool is_primary(const Deck& d, int h, int k, int l);

// True when psia <= psi <= psie.
bool in_scan(const Deck& d, float psi);

// Grid index of psi: nearest whole number (halves away from zero) of
// (psi - psia) * zsw, kept inside 0..nstep.
int grid_index(const Deck& d, int nstep, float psi);

// A record of the primary at psi, counted with its psi; true when psi lies
// inside the scan.
bool primary_record(const Deck& d, PrimaryScan& scan, float psi);

// A record of the primary inside the scan that cannot be used: its
// not_usable line, and counted with its reason.
void unusable_primary(PrimaryScan& scan, Notes& notes, int h, int k, int l, Unusable why);

// Where a file ends inside a record, for standard error: `what` ("the
// record of 1 1 1") begins on line `first` of the file, and `have` of its
// `parts` (lines or values, `part` their name; parts 0: not known) are
// there.
std::string cut_text(const std::string& what, long long first, long long have, int parts,
                     const char* part = "lines");

// A measured point of the primary: ignored (false) outside psia..psie;
// otherwise placed on the grid of out.imeas (a later point on the same index
// overwrites), compared with the extremes of out.measured and added to the
// I-prim sums.
bool primary_point(const Deck& d, Reading& out, PrimaryScan& scan, float psi, float value,
                   float err);

// End of the file. Without a stored primary point the message (with
// "missing, or" for the diffractometer, "missing,or" for the others), the
// scan not used and the reason in measured.unused; with points in
// psiia..psiie their means, less bkg for the value when the reader
// subtracts its background. A cut of the file goes to measured.cut.
enum class Spelling { cad4, other };
void end_of_scan(const ReaderInput& in, const PrimaryScan& scan, Spelling spelling,
                 float bkg_subtracted, Reading& out);

// The three models of a reference reflection.
enum class Instrument {
  cad4,      // tube K-alpha doublet: polarisation and extinction weighted with m
  beamline,  // polarised synchrotron beam with the record's P
  neutron,   // no polarisation, no absorption, one extinction component
};

struct Reference {
  // Input.
  int h = 0, k = 0, l = 0;
  float theta = 0;  // Bragg angle (degrees)
  float iw = 0;     // integrated intensity I*omega
  float pol = 0;    // polarisation P of the incident beam (beamline)
  // Result.
  float f = 0, phase = 0;  // structure factor
  float astar = 1;         // absorption correction A*
  float lorentz = 0;       // L = 1 / sin(2 theta)
  float p = 1;             // polarisation factor
  float le = 0;            // effective extinction length (cm)
  float yp = 0;            // primary-extinction factor
  float yblock = 1;        // block factor Y
  float q = 0;             // reflectivity
  float i0q = 0;           // incident flux through the crystal ("I0*q")
  float t_ext = 0;         // effective thickness Y tbar yp (micrometres)
  bool counted = false;    // the estimate entered i0sum
};

enum class RefStatus {
  ok,          // computed (and counted, when the instrument's rule allows)
  sf_error,    // the structure factor failed (its message noted): the reader returns
  not_usable,  // named in the listing by the model and skipped
};

// Computes the reflectivity of the reference reflection and its incident-
// intensity estimate, and adds the estimate to i0sum and nref (for the
// diffractometer only when F >= 2) of out.measured. A Bragg angle not
// inside 0..90 degrees, a vanishing structure factor or a polarisation
// factor of 0 make the record not usable: its not_usable line goes to
// out.notes and nothing is counted. A failed structure factor leaves its
// message in out.notes.
RefStatus reference_reflection(const ReaderInput& in, Instrument inst, Reference& r,
                               Reading& out);

}  // namespace korva::meas
