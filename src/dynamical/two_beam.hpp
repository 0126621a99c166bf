// Two-beam dynamical diffraction by a perfect crystal in closed form: the
// amplitude ratio D_h / D_0, the reflectivity and the transmission of a
// semi-infinite crystal (Bragg case, Darwin-Prins with absorption) and of a
// plate (Bragg and Laue case), as functions of the angular deviation from the
// kinematic Bragg angle and of the deviation parameter eta; and the derived
// widths, peak, integrated reflectivity, refraction shift, extinction and
// Pendelloesung lengths.
//
// Follows Authier, A. (2001). Dynamical Theory of X-ray Diffraction, OUP,
// chs. 4-6, and Batterman, B. W. & Cole, H. (1964). Rev. Mod. Phys. 36, 681.
// The two fundamental equations, linearised in the deviation epsilon of the
// wavevectors from the vacuum ones along the inward surface normal n
// (k_0 = K s_0 + K epsilon n, K = 1/lambda):
//   (2 gamma_0 epsilon - chi_0) D_0 = C chi_hbar D_h
//   (2 gamma_h epsilon + alpha - chi_0) D_h = C chi_h D_0
// with alpha = (|K s_0 + h|^2 - K^2) / K^2 = 4 sin theta_B (sin theta_B -
// sin theta) the deviation from the Bragg condition, b = gamma_0 / gamma_h and
// eta = (b alpha + chi_0 (1 - b)) / (2 |C| sqrt|b| sqrt(chi_h chi_hbar)).
// Then D_h / D_0 = sqrt|b| (|C| / C) (sqrt(chi_h chi_hbar) / chi_hbar)
// (-eta +- sqrt(eta^2 + sign b)) and the reflected power (flux ratio) is
// |D_h / D_0|^2 |gamma_h / gamma_0|. Angles in radians, lengths in angstrom
// unless a name says otherwise.
#pragma once

#include <complex>

namespace korva::dynamical {

using Complex = std::complex<double>;

// The susceptibilities of the crystal for the reflection: chi_0, chi_h and
// chi_hbar = chi_{-h}, the coefficients of exp(+2 pi i h.r) of chi(r) for
// waves exp(+2 pi i k.r), so that absorption is Im chi_0 > 0 (the complex
// conjugates of crystallography's -r_e lambda^2 F / (pi V);
// dynamical/susceptibility).
struct Susceptibility {
  Complex chi_0;
  Complex chi_h;
  Complex chi_hbar;
};

enum class Geometry { Bragg, Laue };

// A reflection in a crystal of a given cut: Bragg angle theta_B, wavelength,
// the angle phi of the reflecting planes to the surface (Bragg case: the
// incident beam meets the surface at theta - phi, the reflected one leaves
// at theta + phi; Laue case: the beams make theta - phi and theta + phi with
// the surface normal), the polarisation factor C (1 for sigma,
// |cos 2 theta_B| for pi).
struct TwoBeamReflection {
  Susceptibility chi;
  double theta_bragg = 0.0;
  double wavelength = 1.0;
  double asymmetry = 0.0;
  double polarisation = 1.0;
  Geometry geometry = Geometry::Bragg;
};

// The plane of diffraction of a reflection at the glancing angle theta to the
// reflecting planes, in units of K (x, z; n = (0, 1) the inward surface
// normal, the crystal at z > 0): the incident direction s_0, the reciprocal
// vector h / K; gamma_0 = n.s_0, gamma_h = n.(s_0 + h / K), alpha.
struct Vector2 {
  double x = 0.0;
  double z = 0.0;
};
struct TwoBeamGeometry {
  Vector2 s0;
  Vector2 h;
  double gamma_0 = 0.0;
  double gamma_h = 0.0;
  double alpha = 0.0;
};
TwoBeamGeometry two_beam_geometry(const TwoBeamReflection& r, double theta);

// The field of one angle: the amplitude ratio D_h / D_0 at the exit surface
// of the reflected beam (Bragg: the entrance surface), the reflected power
// and the transmitted power (0 for the semi-infinite crystal), and eta.
struct TwoBeamField {
  Complex ratio;
  double reflectivity = 0.0;
  double transmission = 0.0;
  Complex eta;
};

// Thickness in micrometres; kSemiInfinite for the semi-infinite crystal
// (Bragg case only).
inline constexpr double kSemiInfinite = -1.0;

// The field at gamma_0, gamma_h and alpha as given (exact geometry).
TwoBeamField two_beam_field(const Susceptibility& chi, double polarisation, double gamma_0,
                            double gamma_h, double alpha, double wavelength,
                            double thickness_um);

// The field at the angular deviation delta_theta from theta_B, the geometry
// of that angle taken exactly (two_beam_geometry).
TwoBeamField two_beam_at(const TwoBeamReflection& r, double delta_theta, double thickness_um);

// The field at the deviation parameter eta (the geometry of theta_B, alpha
// from eta); eta complex as the closed form has it with absorption, its
// imaginary part eta_imaginary(r) for a real angle.
TwoBeamField two_beam_at_eta(const TwoBeamReflection& r, Complex eta, double thickness_um);

// eta as a linear function of the deviation, alpha = -2 sin 2 theta_B
// delta_theta: eta = slope delta_theta + centre.
struct EtaLine {
  Complex slope;   // per radian
  Complex centre;
};
EtaLine eta_line(const TwoBeamReflection& r);

// The derived quantities of the reflection curve (the linear deviation of
// eta_line, geometry of theta_B).
struct TwoBeamSummary {
  double darwin_half_width = 0.0;     // radians: delta_theta per unit of Re eta
  double centre_shift_arcsec = 0.0;   // centre of the total-reflection domain - theta_B
  double peak_reflectivity = 0.0;
  double fwhm_urad = 0.0;
  double fwhm_arcsec = 0.0;
  double integrated_urad = 0.0;       // integral of R d(theta), microradians
  double integrated_eta = 0.0;        // integral of R d(Re eta)
  double pendelloesung_um = 0.0;      // Lambda_0 = lambda sqrt|gamma_0 gamma_h| / (C |sqrt(chi_h chi_hbar)|)
  double extinction_um = 0.0;         // Lambda_0 / pi: 1/e depth of the amplitude at the centre
};
TwoBeamSummary two_beam_summary(const TwoBeamReflection& r, double thickness_um);

// The Pendelloesung length Lambda_0 in micrometres: a non-absorbing Laue
// plate reflects sin^2(pi t / Lambda_0) at eta = 0, a Bragg plate
// tanh^2(pi t / Lambda_0).
double pendelloesung_length_um(const TwoBeamReflection& r);

}  // namespace korva::dynamical
