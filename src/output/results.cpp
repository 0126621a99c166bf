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

// A file name of the deck without its padding, null for none.
ordered_json file_name_or_null(const std::string& padded) {
  const std::string name = rec::file_name(padded);
  return name.empty() ? ordered_json(nullptr) : ordered_json(name);
}

ordered_json deck_values(const RunState& st, const FileNames& names) {
  const Deck& d = st.deck;
  const Radiation& r = st.radiation;
  const Lattice& l = st.lattice;
  ordered_json atom_types = ordered_json::array();
  for (const AtomType& t : st.crystal.types) {
    atom_types.push_back({{"symbol", rec::file_name(t.symbol)},
                          {"f_prime", num(t.fprime)},
                          {"f_double_prime", num(t.fdprime)}});
  }
  ordered_json deck = {
      {"title", d.title_line},
      {"diagram_file", file_name_or_null(names.psfile)},
      {"cell", {num(l.a), num(l.b), num(l.c), num(l.alpha), num(l.beta), num(l.gamma)}},
      {"radiation",
       {{"line", rec::file_name(d.radline)},
        {"kind", kind_name(r.radtype)},
        {"lines",
         {{{"lambda", num(r.lambda1)}, {"dlam", num(r.dlam1)}, {"weight", num(r.w1)}},
          {{"lambda", num(r.lambda2)}, {"dlam", num(r.dlam2)}, {"weight", num(r.w2)}}}}}},
      {"divergence_parallel", num(d.div_par)},
      {"divergence_normal", num(d.div_norm)},
      {"crystal_radius_cm", num(d.r)},
      {"block_radius_um", num(d.rb)},
      {"mosaic_spread", num(d.eta)},
      {"psi_start", num(d.psia)},
      {"psi_end", num(d.psie)},
      {"steps_per_degree", num(d.zswin)},
      {"nnn", d.nnn},
      {"drumin", num(d.drumin)},
      {"iplotmax", num(d.iplotmax)},
      {"space_group", d.sgno},
      {"atom_types", atom_types},
      {"atom_lines", d.nat},
      {"primary",
       {{"hkl", {d.hp, d.kp, d.lp}},
        {"f", num(d.fpin)},
        {"phase", num(d.phin * kDegPerRad)},
        {"psi_interval", {num(d.psiia), num(d.psiie)}}}},
      {"ub", d.ubflag == 1 ? nums(d.ub) : ordered_json(nullptr)},
      {"measured_file", d.lmeas == 1 ? file_name_or_null(names.measfile) : ordered_json(nullptr)},
  };
  return deck;
}

ordered_json crystal_report(const RunState& st) {
  const Lattice& l = st.lattice;
  const Primary& p = st.primary;
  return {
      {"space_group_symbol", rec::file_name(st.symmetry.sgsym)},
      {"centrosymmetric", st.symmetry.centrosymmetric},
      {"volume", num(l.v)},
      {"reciprocal_cell",
       {num(l.as), num(l.bs), num(l.cs), num(l.alphas), num(l.betas), num(l.gammas)}},
      {"f000", num(p.f000)},
      {"density", num(p.density)},
      {"mu", num(p.mu)},
      {"mu_r", num(p.mur)},
      {"primary",
       {{"sin_theta_over_lambda", num(p.stl)},
        {"d", num(l.dp)},
        {"f", num(p.fprim)},
        {"phase", num(p.phase_deg)},
        {"provisional", p.fprim > kProvisionalF}}},
  };
}

ordered_json event_json(const EventRecord& r) {
  const ListedEvent e = listed_event(r);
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
      {"azimuth", num(r.azim * kDegPerRad)},
  };
}

ordered_json pass_json(const PassRecord& p) {
  const PassGeometry& g = p.geom;
  const PassPrimary& q = p.prim;
  ordered_json events = ordered_json::array();
  for (const EventRecord& r : p.events) events.push_back(event_json(r));
  return {
      {"lambda", num(g.lambda)},
      {"dlam", num(g.dlam)},
      {"weight", num(g.wpass)},
      {"theta_primary", num(g.thetap * kDegPerRad)},
      {"primary",
       {{"tbar_cm", num(q.tbar)},
        {"absorption", num(q.ap)},
        {"polarisation", num(q.ppol)},
        {"lorentz", num(q.lp)},
        {"y", num(q.y)},
        {"effective_thickness_cm", num(q.teff)},
        {"extinction_length_cm", num(q.lambda0)},
        {"reflectivity", num(q.qp)},
        {"intensity", num(q.ipcalc)},
        {"psi_half_width", num(q.psin)},
        {"measured", num(p.ipmeas)},
        {"measured_error", num(p.ipmerr)}}},
      {"index_limits", {p.hmax, p.kmax, p.lmax}},
      {"counts",
       {{"events_360", p.nev360},
        {"near", p.nnear},
        {"stored", p.nlist},
        {"listed", p.events.size()},
        {"prager", p.nprager}}},
      {"events", events},
  };
}

ordered_json summary_json(const RunState& st) {
  const Simulation& sim = st.simulation;
  const Measured& m = st.measured;
  ordered_json s = {
      {"calculated_max", num(sim.icmax)},   {"psi_of_max", num(sim.psimax)},
      {"primary_intensity", num(sim.iprim)}, {"calculated_min", num(sim.icmin)},
      {"psi_of_min", num(sim.psimin)},      {"profile_events", sim.nevt},
      {"theta_mean", num(sim.thmean)},      {"incident_intensity", num(st.radiation.i0)},
  };
  if (st.deck.lmeas == 1) {
    s["measured"] = {
        {"psi_offset", num(st.output.dpsi)},  {"max", num(m.immax)},
        {"max_error", num(m.immaxerr)},       {"psi_of_max", num(m.psimmax)},
        {"primary", num(m.ipmeas)},           {"primary_error", num(m.ipmerr)},
        {"min", num(m.immin)},                {"min_error", num(m.imminerr)},
        {"psi_of_min", num(m.psimmin)},       {"background", num(m.bkg)},
        {"reference_reflections", m.nref},
    };
  }
  return s;
}

// The profile grid in three columns of one array each; the measured scan
// only with measured data, null where nothing was measured. Written by hand
// rather than built as a document: a grid may hold 5e7 points.
void write_profile(std::ostream& out, const RunState& st) {
  const IntensityData& sc = st.scans;
  const int n = sc.icalc.empty() ? 0 : sc.nstep + 1;
  out << "{\"psi_start\":" << json_text(num(st.deck.psia))
      << ",\"steps_per_degree\":" << json_text(num(st.deck.zsw))
      << ",\"points\":" << n << ",\"psi\":[";
  for (int i = 0; i < n; ++i) {
    if (i > 0) out << ',';
    out << float_text(profile_psi(st.deck.psia, st.deck.zsw, i));
  }
  out << "],\"calculated\":[";
  for (int i = 0; i < n; ++i) {
    if (i > 0) out << ',';
    out << float_text(sc.icalc[static_cast<std::size_t>(i)]);
  }
  out << ']';
  if (st.deck.lmeas == 1 && static_cast<int>(sc.imeas.size()) >= n) {
    out << ",\"measured\":[";
    for (int i = 0; i < n; ++i) {
      if (i > 0) out << ',';
      const float v = sc.imeas[static_cast<std::size_t>(i)];
      out << (v >= kNotMeasured ? std::string("null") : float_text(v));
    }
    out << ']';
  }
  out << '}';
}

// The two branches psi(lambda) of every listed event of the first pass over
// the wavelength band lamlo..lamhi, sampled at 101 wavelengths; a branch's
// psi is null where it has no solution or lies outside psia < psi <= psie,
// as the diagram's psi-lambda panel keeps it.
ordered_json psi_lambda_json(const RunState& st) {
  constexpr int kSamples = 100;  // intervals of the band
  const float lamlo = st.radiation.lamlo, lamhi = st.radiation.lamhi;
  const float band = std::fabs(lamhi - lamlo);
  const float psia = st.deck.psia, psie = st.deck.psie;
  std::array<float, kSamples + 1> lambda{};
  for (int j = 0; j <= kSamples; ++j) {
    lambda[static_cast<std::size_t>(j)] =
        j == kSamples ? lamhi : lamlo + static_cast<float>(j) * band * 0.01f;
  }
  ordered_json curves = ordered_json::array();
  const std::vector<EventRecord>* events =
      st.simulation.passes.empty() ? nullptr : &st.simulation.passes.front().events;
  for (std::size_t n = 0; events != nullptr && n < events->size(); ++n) {
    ordered_json branches[2] = {ordered_json::array(), ordered_json::array()};
    for (float lam : lambda) {
      const std::optional<std::array<float, 2>> psi =
          branch_psi((*events)[n].curve, lam, st.simulation.psid, st.radiation.radtype, psia,
                     kDegPerRad);
      for (std::size_t s = 0; s < 2; ++s) {
        const bool kept = psi && psia < (*psi)[s] && (*psi)[s] <= psie;
        branches[s].push_back(kept ? num((*psi)[s]) : ordered_json(nullptr));
      }
    }
    curves.push_back({{"event", n}, {"psi", {branches[0], branches[1]}}});
  }
  return {{"lambda_low", num(lamlo)},
          {"lambda_high", num(lamhi)},
          {"lambda", nums(lambda)},
          {"curves", curves}};
}

}  // namespace

void write_results(std::ostream& out, const RunState& st, const FileNames& names,
                   const RunOutcome& outcome) {
  ordered_json status = {
      {"exit_status", outcome.exit_status},
      {"complete", outcome.exit_status == 0},
      {"failure", outcome.failure.empty() ? ordered_json(nullptr) : ordered_json(outcome.failure)},
      {"deck_hint", st.control.deck_hint.empty() ? ordered_json(nullptr)
                                                 : ordered_json(st.control.deck_hint)},
  };
  ordered_json passes = ordered_json::array();
  for (const PassRecord& p : st.simulation.passes) passes.push_back(pass_json(p));
  const bool profiled = outcome.exit_status == 0;

  // The members in reading order; the profile is streamed in its place.
  out << "{\"program\":\"korva\",\"version\":" << json_text(std::string(kVersion))
      << ",\"format\":" << kResultsFormat << ",\n\"status\":" << json_text(status)
      << ",\n\"deck\":" << json_text(deck_values(st, names))
      << ",\n\"crystal\":" << json_text(crystal_report(st)) << ",\n\"passes\":" << json_text(passes)
      << ",\n\"summary\":" << (profiled ? json_text(summary_json(st)) : std::string("null"))
      << ",\n\"profile\":";
  if (profiled) {
    write_profile(out, st);
  } else {
    out << "null";
  }
  out << ",\n\"psi_lambda\":" << (profiled ? json_text(psi_lambda_json(st)) : std::string("null"))
      << "}\n";
}

}  // namespace korva
