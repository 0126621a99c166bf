// The state of one wavelength pass: its geometry, its primary reflection and
// the records of the events it found.
#pragma once

#include <array>

namespace korva {

// The geometry of one wavelength pass (lengths in 1/angstrom, angles in
// radians unless named _deg).
struct PassGeometry {
  float lambda = 0, dlam = 0, wpass = 0;  // wavelength, dlambda/lambda, weight of the line
  float q = 0;  // |Qp| of the primary, the lattice's q (its spacing is Lattice::dp)
  float k = 0;                            // 1/lambda
  float delta = 0;                        // lambda dlam / 2
  float kminus = 0, kplus = 0;            // 1/(lambda + delta), 1/(lambda - delta)
  float thetap = 0;                       // Bragg angle of the primary
  float kcos = 0;                         // k cos(thetap)
  float aminus = 0, aplus = 0;            // sqrt(k-+^2 - (Q/2)^2)
};

// The primary reflection of one pass: what every event of the pass is
// measured against.
struct PassPrimary {
  float tbar = 0, tbara = 0;        // mean block path, cm and angstrom
  float ap = 1;                     // absorption correction A* of the primary
  float ppol = 1;                   // kinematic polarisation factor
  float i0eff = 0;                  // incident-intensity factor of the pass
  float epsp = 0;                   // width of the primary reciprocal-lattice point
  float phiplus = 0, phiminus = 0;  // angular window (radians)
  float lp = 0;                     // Lorentz factor
  float y = 1;                      // block-multiplicity factor, at least 1
  float teff = 0;                   // effective coherent thickness (cm)
  float lambda0 = 0;                // extinction length of the primary (cm)
  float qp = 0;                     // kinematic reflectivity factor
  float ipcalc = 0;                 // integrated intensity of the primary (cps)
  float psin = 0;                   // psi half-width from mosaic and divergence (degrees)
};

inline constexpr int kMaxEvents = 600;

// An event's integrated intensity over its psi width: its peak count rate
// (cps) as listed; a vanishing width lists no rate.
inline float peak_rate(float integrated, float fwhm) {
  return fwhm != 0.0f ? integrated / fwhm : 0.0f;
}

// What the psi-lambda panel of the diagram needs to draw an event's two
// branches psi(lambda) over the wavelength band: the secondary's azimuth and
// the squared lengths that fix cos Phi at every wavelength.
struct EventCurve {
  float azim = 0;  // signed azimuth of the secondary point about Hp, from U (radians)
  float qs2 = 0;   // Hs.G*.Hs
  float qp2 = 0;   // Q^2 of the primary
  float qsp = 0;   // p Q, the scalar product of the secondary and primary vectors
  float rho2 = 0;  // squared distance of the secondary point from the primary axis
  int fcode = 0;   // line style: 0 solid, 2 for |Fs| < 0.001, 3 for |Fc| < 0.001
};

// One listed multiple-diffraction event: the secondary Hs, the coupling
// reflection Hc = Hp - Hs, the event's intensities and where it lies in psi.
struct EventRecord {
  std::array<int, 3> hs{};  // secondary indices
  float fs = 0;             // |F| of the secondary
  float thetas = 0;         // Bragg angle of the secondary (radians)
  std::array<int, 3> hc{};  // coupling indices
  float fc = 0;             // |F| of the coupling reflection
  float thetac = 0;         // Bragg angle of the coupling reflection (radians)
  float ikorva = 0;         // integrated intensity added to the primary, times Y^2
  float iaufhe = 0;         // integrated intensity taken from the primary, times Y^2
  float p12 = 0;            // polarisation factor of the path beam, Hs, Hc, primary
  float abs = 0;            // sqrt(A*s A*c), the absorption term (listed as 1/abs)
  int isol = 1;             // the solution: 1 listed "i-o", 2 listed "o-i"
  float fwhm = 0;           // full psi width of the event (degrees)
  float beta_deg = 0;       // BETA: half the psi separation of the two solutions (degrees)
  float psi = 0;            // psi of this solution (degrees)
  float phis = 0, phic = 0;  // phases of Fs and Fc (radians)
  float azim = 0;            // azimuth of the secondary point about Hp, from U (radians)
  // Written in the first wavelength pass only; a second pass leaves what the
  // table held.
  EventCurve curve;
};

}  // namespace korva
