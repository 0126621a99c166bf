// The values of a korva run's results document (--results,
// docs/results.schema.json): the deck's values as the run took them, the
// crystal report, every wavelength pass with its primary and listed events,
// the scan summary, the profile, the psi-lambda curves and how the run
// ended. They are the one source of the document: korva's writer of the
// document reads them, and the library's result (korva/result.hpp) and the
// Python module hand them on. Plain values of the standard library only, so
// that the program's own writer can read them too.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace korva::api {

// How the run ended (the document's "status").
struct RunStatus {
  int exit_status = 0;   // 0 complete, 1 failed
  bool complete = true;
  std::string failure;   // the one-line reason of a failed run ("" for none)
  std::string deck_hint; // the deck line at fault and what was found there ("" for none)
};

// One spectral line of the radiation.
struct SpectralLine {
  float lambda = 0;  // angstrom
  float dlam = 0;    // deltalambda / lambda
  float weight = 0;
};

// The deck's values as the run took them (the document's "deck").
struct RunDeck {
  std::string title;
  std::optional<std::string> diagram_file;
  std::array<float, 6> cell{};
  std::string radiation_line;
  // "tube", "wavelength pair", "synchrotron, P = +1", "synchrotron, P = -1"
  // or "neutrons", as the document names it
  std::string radiation_kind;
  std::array<SpectralLine, 2> lines{};
  float divergence_parallel = 0, divergence_normal = 0;
  float crystal_radius_cm = 0, block_radius_um = 0, mosaic_spread = 0;
  float psi_start = 0, psi_end = 0, steps_per_degree = 0;
  int nnn = 0;
  float drumin = 0, iplotmax = 0;
  int space_group = 0;
  struct Type {
    std::string symbol;
    float f_prime = 0, f_double_prime = 0;
  };
  std::vector<Type> atom_types;
  int atom_lines = 0;
  std::array<int, 3> primary_hkl{};
  float primary_f = 0, primary_phase = 0;  // phase in degrees
  std::array<float, 2> primary_psi_interval{};
  std::optional<std::array<float, 9>> ub;
  std::optional<std::string> measured_file;
};

// The crystal report (the document's "crystal").
struct CrystalReport {
  std::string space_group_symbol;
  bool centrosymmetric = false;
  float volume = 0;
  std::array<float, 6> reciprocal_cell{};
  float f000 = 0, density = 0, mu = 0, mu_r = 0;
  float primary_sin_theta_over_lambda = 0, primary_d = 0, primary_f = 0, primary_phase = 0;
  bool provisional = false;  // |F| of the primary above 2
};

// One listed multiple-diffraction event: secondary Hs, coupling Hc = Hp - Hs.
struct Event {
  std::array<int, 3> hs{};
  float fs = 0, phis = 0, thetas = 0;  // |F|, phase and Bragg angle (degrees) of Hs
  std::array<int, 3> hc{};
  float fc = 0, phic = 0, thetac = 0;
  float ikorva = 0, iaufhe = 0;  // peak rates added to / taken from the primary (cps)
  float p12 = 0, abs_star = 0;
  std::string side;  // "i-o" or "o-i"
  float fwhm = 0, beta = 0, psi = 0, azimuth = 0;  // degrees
};

// The primary reflection of one pass.
struct PassPrimary {
  float tbar_cm = 0, absorption = 0, polarisation = 0, lorentz = 0, y = 0;
  float effective_thickness_cm = 0, extinction_length_cm = 0, reflectivity = 0;
  float intensity = 0, psi_half_width = 0, measured = 0, measured_error = 0;
};

// One wavelength pass.
struct Pass {
  float lambda = 0, dlam = 0, weight = 0, theta_primary = 0;  // theta in degrees
  PassPrimary primary;
  std::array<int, 3> index_limits{};
  int events_360 = 0, near = 0, stored = 0, prager = 0;
  std::size_t listed = 0;
  std::vector<Event> events;  // sorted by psi, as the listing prints them
};

// The scan summary (the document's "summary"), with the measured scan's.
struct MeasuredSummary {
  float psi_offset = 0, max = 0, max_error = 0, psi_of_max = 0;
  float primary = 0, primary_error = 0, min = 0, min_error = 0, psi_of_min = 0;
  float background = 0;
  int reference_reflections = 0;
};
struct ScanSummary {
  float calculated_max = 0, psi_of_max = 0, primary_intensity = 0;
  float calculated_min = 0, psi_of_min = 0;
  int profile_events = 0;
  float theta_mean = 0, incident_intensity = 0;
  std::optional<MeasuredSummary> measured;
};

// The profile grid; `measured` only with measured data, NaN where nothing
// was measured.
struct Profile {
  float psi_start = 0, steps_per_degree = 0;
  std::vector<float> psi, calculated;
  std::optional<std::vector<float>> measured;
};

// The two branches psi(lambda) of each listed event of the first pass,
// sampled at `lambda`; NaN where a branch has no solution or lies outside
// the scan.
struct PsiLambdaCurve {
  std::size_t event = 0;
  std::array<std::vector<float>, 2> psi;
};
struct PsiLambda {
  float lambda_low = 0, lambda_high = 0;
  std::vector<float> lambda;
  std::vector<PsiLambdaCurve> curves;
};

// Everything the results document holds, in its order.
struct RunValues {
  RunStatus status;
  RunDeck deck;
  CrystalReport crystal;
  std::vector<Pass> passes;
  std::optional<ScanSummary> summary;  // complete runs only
  std::optional<Profile> profile;      // complete runs only
  std::optional<PsiLambda> psi_lambda; // complete runs only
};

}  // namespace korva::api
