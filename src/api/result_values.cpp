// The public Result filled from the results the document is written from.
#include <cmath>
#include <limits>

#include "api/run_record.hpp"
#include "core/version.hpp"
#include "output/results.hpp"

namespace korva::api {

namespace {

RunDeck deck_of(const ResultDeck& d) {
  RunDeck v;
  v.title = d.title;
  v.diagram_file = d.diagram_file;
  v.cell = d.cell;
  v.radiation_line = d.radiation_line;
  v.radiation_kind = d.radiation_kind;
  for (std::size_t i = 0; i < 2; ++i) {
    v.lines[i] = {d.lines[i].lambda, d.lines[i].dlam, d.lines[i].weight};
  }
  v.divergence_parallel = d.divergence_parallel;
  v.divergence_normal = d.divergence_normal;
  v.crystal_radius_cm = d.crystal_radius_cm;
  v.block_radius_um = d.block_radius_um;
  v.mosaic_spread = d.mosaic_spread;
  v.psi_start = d.psi_start;
  v.psi_end = d.psi_end;
  v.steps_per_degree = d.steps_per_degree;
  v.nnn = d.nnn;
  v.drumin = d.drumin;
  v.iplotmax = d.iplotmax;
  v.space_group = d.space_group;
  for (const ResultType& t : d.atom_types) {
    v.atom_types.push_back({t.symbol, t.f_prime, t.f_double_prime});
  }
  v.atom_lines = d.atom_lines;
  v.primary_hkl = d.primary_hkl;
  v.primary_f = d.primary_f;
  v.primary_phase = d.primary_phase;
  v.primary_psi_interval = d.primary_psi_interval;
  v.ub = d.ub;
  v.measured_file = d.measured_file;
  return v;
}

CrystalReport crystal_of(const ResultCrystal& c) {
  CrystalReport v;
  v.space_group_symbol = c.space_group_symbol;
  v.centrosymmetric = c.centrosymmetric;
  v.volume = c.volume;
  v.reciprocal_cell = c.reciprocal_cell;
  v.f000 = c.f000;
  v.density = c.density;
  v.mu = c.mu;
  v.mu_r = c.mu_r;
  v.primary_sin_theta_over_lambda = c.stl;
  v.primary_d = c.d;
  v.primary_f = c.f;
  v.primary_phase = c.phase;
  v.provisional = c.provisional;
  return v;
}

Event event_of(const ResultEvent& e) {
  return {.hs = e.hs,
          .fs = e.fs,
          .phis = e.phis,
          .thetas = e.thetas,
          .hc = e.hc,
          .fc = e.fc,
          .phic = e.phic,
          .thetac = e.thetac,
          .ikorva = e.ikorva,
          .iaufhe = e.iaufhe,
          .p12 = e.p12,
          .abs_star = e.abs_star,
          .side = e.side,
          .fwhm = e.fwhm,
          .beta = e.beta,
          .psi = e.psi,
          .azimuth = e.azimuth};
}

Pass pass_of(const ResultPass& p) {
  Pass v;
  v.lambda = p.lambda;
  v.dlam = p.dlam;
  v.weight = p.weight;
  v.theta_primary = p.theta_primary;
  const ResultPrimary& q = p.primary;
  v.primary = {.tbar_cm = q.tbar_cm,
               .absorption = q.absorption,
               .polarisation = q.polarisation,
               .lorentz = q.lorentz,
               .y = q.y,
               .effective_thickness_cm = q.effective_thickness_cm,
               .extinction_length_cm = q.extinction_length_cm,
               .reflectivity = q.reflectivity,
               .intensity = q.intensity,
               .psi_half_width = q.psi_half_width,
               .measured = q.measured,
               .measured_error = q.measured_error};
  v.index_limits = p.index_limits;
  v.events_360 = p.events_360;
  v.near = p.near;
  v.stored = p.stored;
  v.prager = p.prager;
  v.listed = p.listed;
  for (const ResultEvent& e : p.events) v.events.push_back(event_of(e));
  return v;
}

ScanSummary summary_of(const ResultSummary& s) {
  ScanSummary v{.calculated_max = s.calculated_max,
                .psi_of_max = s.psi_of_max,
                .primary_intensity = s.primary_intensity,
                .calculated_min = s.calculated_min,
                .psi_of_min = s.psi_of_min,
                .profile_events = s.profile_events,
                .theta_mean = s.theta_mean,
                .incident_intensity = s.incident_intensity,
                .measured = std::nullopt};
  if (s.measured) {
    const ResultMeasured& m = *s.measured;
    v.measured = MeasuredSummary{.psi_offset = m.psi_offset,
                                 .max = m.max,
                                 .max_error = m.max_error,
                                 .psi_of_max = m.psi_of_max,
                                 .primary = m.primary,
                                 .primary_error = m.primary_error,
                                 .min = m.min,
                                 .min_error = m.min_error,
                                 .psi_of_min = m.psi_of_min,
                                 .background = m.background,
                                 .reference_reflections = m.reference_reflections};
  }
  return v;
}

Profile profile_of(const ResultProfile& p) {
  Profile v;
  v.psi_start = p.psi_start;
  v.steps_per_degree = p.steps_per_degree;
  v.psi = p.psi;
  v.calculated = p.calculated;
  if (p.measured) {
    std::vector<float>& m = v.measured.emplace(*p.measured);
    for (float& x : m) {
      if (x >= kNotMeasured) x = std::numeric_limits<float>::quiet_NaN();
    }
  }
  return v;
}

PsiLambda psi_lambda_of(const ResultPsiLambda& p) {
  PsiLambda v;
  v.lambda_low = p.lambda_low;
  v.lambda_high = p.lambda_high;
  v.lambda = p.lambda;
  for (const ResultCurve& c : p.curves) v.curves.push_back({c.event, c.psi});
  return v;
}

}  // namespace

void fill_result(const RunResults& from, Result& to) {
  to.version = std::string(kVersion);
  to.format = kResultsFormat;
  to.status = {.exit_status = from.outcome.exit_status,
               .complete = from.outcome.exit_status == 0,
               .failure = from.outcome.failure,
               .deck_hint = from.deck_hint};
  to.exit_status = from.outcome.exit_status;
  to.deck = deck_of(from.deck);
  to.crystal = crystal_of(from.crystal);
  to.passes.clear();
  for (const ResultPass& p : from.passes) to.passes.push_back(pass_of(p));
  to.summary.reset();
  to.profile.reset();
  to.psi_lambda.reset();
  if (from.summary) to.summary = summary_of(*from.summary);
  if (from.profile) to.profile = profile_of(*from.profile);
  if (from.psi_lambda) to.psi_lambda = psi_lambda_of(*from.psi_lambda);
}

}  // namespace korva::api
