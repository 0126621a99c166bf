#include "output/results.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <ostream>
#include <vector>

#include "core/constants.hpp"
#include "core/record.hpp"
#include "core/version.hpp"
#include "output/float_text.hpp"
#include "output/json_text.hpp"
#include "output/listed_event.hpp"
#include "output/profile_file.hpp"
#include "output/psi_lambda.hpp"
#include "output/run_state.hpp"

namespace korva {

namespace {

using nlohmann::ordered_json;

ordered_json num(float v) { return float_as_decimal(v); }

template <std::size_t N>
ordered_json nums(const std::array<float, N>& v) {
  ordered_json a = ordered_json::array();
  for (float x : v) a.push_back(num(x));
  return a;
}

ordered_json nums(const std::vector<float>& v) {
  ordered_json a = ordered_json::array();
  for (float x : v) a.push_back(num(x));
  return a;
}

template <typename T>
ordered_json or_null(const std::optional<T>& v) {
  return v ? ordered_json(*v) : ordered_json(nullptr);
}

ordered_json deck_values(const api::RunDeck& d) {
  ordered_json atom_types = ordered_json::array();
  for (const api::RunDeck::Type& t : d.atom_types) {
    atom_types.push_back({{"symbol", t.symbol},
                          {"f_prime", num(t.f_prime)},
                          {"f_double_prime", num(t.f_double_prime)}});
  }
  const auto line = [](const api::SpectralLine& l) {
    return ordered_json{{"lambda", num(l.lambda)}, {"dlam", num(l.dlam)}, {"weight", num(l.weight)}};
  };
  ordered_json deck = {
      {"title", d.title},
      {"diagram_file", or_null(d.diagram_file)},
      {"cell", nums(d.cell)},
      {"radiation",
       {{"line", d.radiation_line},
        {"kind", d.radiation_kind},
        {"lines", {line(d.lines[0]), line(d.lines[1])}}}},
      {"divergence_parallel", num(d.divergence_parallel)},
      {"divergence_normal", num(d.divergence_normal)},
      {"crystal_radius_cm", num(d.crystal_radius_cm)},
      {"block_radius_um", num(d.block_radius_um)},
      {"mosaic_spread", num(d.mosaic_spread)},
      {"psi_start", num(d.psi_start)},
      {"psi_end", num(d.psi_end)},
      {"steps_per_degree", num(d.steps_per_degree)},
      {"nnn", d.nnn},
      {"drumin", num(d.drumin)},
      {"iplotmax", num(d.iplotmax)},
      {"space_group", d.space_group},
      {"atom_types", atom_types},
      {"atom_lines", d.atom_lines},
      {"primary",
       {{"hkl", d.primary_hkl},
        {"f", num(d.primary_f)},
        {"phase", num(d.primary_phase)},
        {"psi_interval", nums(d.primary_psi_interval)}}},
      {"ub", d.ub ? nums(*d.ub) : ordered_json(nullptr)},
      {"measured_file", or_null(d.measured_file)},
  };
  return deck;
}

ordered_json crystal_report(const api::CrystalReport& c) {
  return {
      {"space_group_symbol", c.space_group_symbol},
      {"centrosymmetric", c.centrosymmetric},
      {"volume", num(c.volume)},
      {"reciprocal_cell", nums(c.reciprocal_cell)},
      {"f000", num(c.f000)},
      {"density", num(c.density)},
      {"mu", num(c.mu)},
      {"mu_r", num(c.mu_r)},
      {"primary",
       {{"sin_theta_over_lambda", num(c.primary_sin_theta_over_lambda)},
        {"d", num(c.primary_d)},
        {"f", num(c.primary_f)},
        {"phase", num(c.primary_phase)},
        {"provisional", c.provisional}}},
  };
}

ordered_json event_json(const api::Event& e) {
  return {
      {"hs", e.hs},
      {"fs", num(e.fs)},
      {"phis", num(e.phis)},
      {"thetas", num(e.thetas)},
      {"hc", e.hc},
      {"fc", num(e.fc)},
      {"phic", num(e.phic)},
      {"thetac", num(e.thetac)},
      {"ikorva", num(e.ikorva)},
      {"iaufhe", num(e.iaufhe)},
      {"p12", num(e.p12)},
      {"abs_star", num(e.abs_star)},
      {"side", e.side},
      {"fwhm", num(e.fwhm)},
      {"beta", num(e.beta)},
      {"psi", num(e.psi)},
      {"azimuth", num(e.azimuth)},
  };
}

ordered_json pass_json(const api::Pass& p) {
  const api::PassPrimary& q = p.primary;
  ordered_json events = ordered_json::array();
  for (const api::Event& e : p.events) events.push_back(event_json(e));
  return {
      {"lambda", num(p.lambda)},
      {"dlam", num(p.dlam)},
      {"weight", num(p.weight)},
      {"theta_primary", num(p.theta_primary)},
      {"primary",
       {{"tbar_cm", num(q.tbar_cm)},
        {"absorption", num(q.absorption)},
        {"polarisation", num(q.polarisation)},
        {"lorentz", num(q.lorentz)},
        {"y", num(q.y)},
        {"effective_thickness_cm", num(q.effective_thickness_cm)},
        {"extinction_length_cm", num(q.extinction_length_cm)},
        {"reflectivity", num(q.reflectivity)},
        {"intensity", num(q.intensity)},
        {"psi_half_width", num(q.psi_half_width)},
        {"measured", num(q.measured)},
        {"measured_error", num(q.measured_error)}}},
      {"index_limits", p.index_limits},
      {"counts",
       {{"events_360", p.events_360},
        {"near", p.near},
        {"stored", p.stored},
        {"listed", p.listed},
        {"prager", p.prager}}},
      {"events", events},
  };
}

ordered_json summary_json(const api::ScanSummary& v) {
  ordered_json s = {
      {"calculated_max", num(v.calculated_max)},   {"psi_of_max", num(v.psi_of_max)},
      {"primary_intensity", num(v.primary_intensity)}, {"calculated_min", num(v.calculated_min)},
      {"psi_of_min", num(v.psi_of_min)},      {"profile_events", v.profile_events},
      {"theta_mean", num(v.theta_mean)},      {"incident_intensity", num(v.incident_intensity)},
  };
  if (v.measured) {
    const api::MeasuredSummary& m = *v.measured;
    s["measured"] = {
        {"psi_offset", num(m.psi_offset)},  {"max", num(m.max)},
        {"max_error", num(m.max_error)},       {"psi_of_max", num(m.psi_of_max)},
        {"primary", num(m.primary)},           {"primary_error", num(m.primary_error)},
        {"min", num(m.min)},                {"min_error", num(m.min_error)},
        {"psi_of_min", num(m.psi_of_min)},       {"background", num(m.background)},
        {"reference_reflections", m.reference_reflections},
    };
  }
  return s;
}

// The profile grid in three columns of one array each; the measured scan
// only with measured data, null where nothing was measured. Written by hand
// rather than built as a document: a grid may hold 5e7 points.
void write_profile(std::ostream& out, const api::Profile& p) {
  const std::size_t n = p.psi.size();
  out << "{\"psi_start\":" << json_text(num(p.psi_start))
      << ",\"steps_per_degree\":" << json_text(num(p.steps_per_degree))
      << ",\"points\":" << n << ",\"psi\":[";
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) out << ',';
    out << float_text(p.psi[i]);
  }
  out << "],\"calculated\":[";
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) out << ',';
    out << float_text(p.calculated[i]);
  }
  out << ']';
  if (p.measured) {
    out << ",\"measured\":[";
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0) out << ',';
      const float v = (*p.measured)[i];
      out << (std::isnan(v) ? std::string("null") : float_text(v));
    }
    out << ']';
  }
  out << '}';
}

ordered_json psi_lambda_json(const api::PsiLambda& v) {
  ordered_json curves = ordered_json::array();
  for (const api::PsiLambdaCurve& c : v.curves) {
    ordered_json branches[2] = {ordered_json::array(), ordered_json::array()};
    for (std::size_t s = 0; s < 2; ++s) {
      for (float psi : c.psi[s]) {
        branches[s].push_back(std::isnan(psi) ? ordered_json(nullptr) : num(psi));
      }
    }
    curves.push_back({{"event", c.event}, {"psi", {branches[0], branches[1]}}});
  }
  return {{"lambda_low", num(v.lambda_low)},
          {"lambda_high", num(v.lambda_high)},
          {"lambda", nums(v.lambda)},
          {"curves", curves}};
}

}  // namespace

void write_results(std::ostream& out, const RunState& st, const FileNames& names,
                   const RunOutcome& outcome) {
  write_results(out, collect_results(st, names, outcome));
}

void write_results(std::ostream& out, const RunResults& r) {
  const api::RunStatus& outcome = r.status;
  ordered_json status = {
      {"exit_status", outcome.exit_status},
      {"complete", outcome.complete},
      {"failure", outcome.failure.empty() ? ordered_json(nullptr) : ordered_json(outcome.failure)},
      {"deck_hint",
       outcome.deck_hint.empty() ? ordered_json(nullptr) : ordered_json(outcome.deck_hint)},
  };
  ordered_json passes = ordered_json::array();
  for (const api::Pass& p : r.passes) passes.push_back(pass_json(p));

  // The members in reading order; the profile is streamed in its place.
  out << "{\"program\":\"korva\",\"version\":" << json_text(std::string(kVersion))
      << ",\"format\":" << kResultsFormat << ",\n\"status\":" << json_text(status)
      << ",\n\"deck\":" << json_text(deck_values(r.deck))
      << ",\n\"crystal\":" << json_text(crystal_report(r.crystal))
      << ",\n\"passes\":" << json_text(passes)
      << ",\n\"summary\":" << (r.summary ? json_text(summary_json(*r.summary)) : std::string("null"))
      << ",\n\"profile\":";
  if (r.profile) {
    write_profile(out, *r.profile);
  } else {
    out << "null";
  }
  out << ",\n\"psi_lambda\":"
      << (r.psi_lambda ? json_text(psi_lambda_json(*r.psi_lambda)) : std::string("null")) << "}\n";
}

}  // namespace korva
