// What a run's results are, as plain values: everything the results document
// holds (the deck's values as the run took them, the crystal report, the
// passes with their listed events, the scan summary, the profile grid, the
// psi-lambda curves of the first pass's events, how the run ended). The
// document (output/results) is written from this, and the library's result
// is filled from it, so that both say the same.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/state.hpp"

namespace korva {

// How a run ended, as the document records it.
struct RunOutcome {
  int exit_status = 0;   // 0 complete, 1 failed
  std::string failure;   // the one-line reason of a failed run, "" otherwise
};

struct ResultLine {
  float lambda = 0, dlam = 0, weight = 0;
};

struct ResultType {
  std::string symbol;
  float f_prime = 0, f_double_prime = 0;
};

struct ResultDeck {
  std::string title;
  std::optional<std::string> diagram_file;
  std::array<float, 6> cell{};
  std::string radiation_line;
  std::string radiation_kind;
  std::array<ResultLine, 2> lines{};
  float divergence_parallel = 0, divergence_normal = 0;
  float crystal_radius_cm = 0, block_radius_um = 0, mosaic_spread = 0;
  float psi_start = 0, psi_end = 0, steps_per_degree = 0;
  int nnn = 0;
  float drumin = 0, iplotmax = 0;
  int space_group = 0;
  std::vector<ResultType> atom_types;
  int atom_lines = 0;
  std::array<int, 3> primary_hkl{};
  float primary_f = 0, primary_phase = 0;  // degrees
  std::array<float, 2> primary_psi_interval{};
  std::optional<std::array<float, 9>> ub;
  std::optional<std::string> measured_file;
};

struct ResultCrystal {
  std::string space_group_symbol;
  bool centrosymmetric = false;
  float volume = 0;
  std::array<float, 6> reciprocal_cell{};
  float f000 = 0, density = 0, mu = 0, mu_r = 0;
  float stl = 0, d = 0, f = 0, phase = 0;  // the primary's
  bool provisional = false;
};

struct ResultEvent {
  std::array<int, 3> hs{};
  float fs = 0, phis = 0, thetas = 0;
  std::array<int, 3> hc{};
  float fc = 0, phic = 0, thetac = 0;
  float ikorva = 0, iaufhe = 0, p12 = 0, abs_star = 0;
  std::string side;
  float fwhm = 0, beta = 0, psi = 0, azimuth = 0;
};

struct ResultPrimary {
  float tbar_cm = 0, absorption = 0, polarisation = 0, lorentz = 0, y = 0;
  float effective_thickness_cm = 0, extinction_length_cm = 0, reflectivity = 0;
  float intensity = 0, psi_half_width = 0, measured = 0, measured_error = 0;
};

struct ResultPass {
  float lambda = 0, dlam = 0, weight = 0, theta_primary = 0;  // degrees
  ResultPrimary primary;
  std::array<int, 3> index_limits{};
  int events_360 = 0, near = 0, stored = 0, prager = 0;
  std::size_t listed = 0;
  std::vector<ResultEvent> events;
};

struct ResultMeasured {
  float psi_offset = 0, max = 0, max_error = 0, psi_of_max = 0;
  float primary = 0, primary_error = 0, min = 0, min_error = 0, psi_of_min = 0;
  float background = 0;
  int reference_reflections = 0;
};

struct ResultSummary {
  float calculated_max = 0, psi_of_max = 0, primary_intensity = 0;
  float calculated_min = 0, psi_of_min = 0;
  int profile_events = 0;
  float theta_mean = 0, incident_intensity = 0;
  std::optional<ResultMeasured> measured;
};

// The grid: `measured` holds kNotMeasured where nothing was measured.
struct ResultProfile {
  float psi_start = 0, steps_per_degree = 0;
  std::vector<float> psi, calculated;
  std::optional<std::vector<float>> measured;
};

// A branch's psi is NaN where it has no solution or lies outside the scan.
struct ResultCurve {
  std::size_t event = 0;
  std::array<std::vector<float>, 2> psi;
};

struct ResultPsiLambda {
  float lambda_low = 0, lambda_high = 0;
  std::vector<float> lambda;
  std::vector<ResultCurve> curves;
};

struct RunResults {
  RunOutcome outcome;
  std::string deck_hint;  // "" for none
  ResultDeck deck;
  ResultCrystal crystal;
  std::vector<ResultPass> passes;
  // A complete run's only.
  std::optional<ResultSummary> summary;
  std::optional<ResultProfile> profile;
  std::optional<ResultPsiLambda> psi_lambda;
};

// The results of a run that ended with `outcome`: a failed run's with what
// it had computed when it ended (the passes it finished, no summary,
// profile or curves).
RunResults collect_results(const RunState& st, const FileNames& names, const RunOutcome& outcome);

}  // namespace korva
