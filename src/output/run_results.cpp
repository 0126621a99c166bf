#include "output/run_results.hpp"

#include <cmath>
#include <limits>

#include "core/constants.hpp"
#include "core/record.hpp"
#include "output/listed_event.hpp"
#include "output/profile_file.hpp"
#include "output/psi_lambda.hpp"
#include "output/run_state.hpp"

namespace korva {

namespace {

// A file name of the deck without its padding, none for none.
std::optional<std::string> file_name_or_none(const std::string& padded) {
  std::string name = rec::file_name(padded);
  if (name.empty()) return std::nullopt;
  return name;
}

api::RunDeck deck_values(const RunState& st, const FileNames& names) {
  const Deck& d = st.deck;
  const Radiation& r = st.radiation;
  const Lattice& l = st.lattice;
  api::RunDeck v;
  v.title = d.title_line;
  v.diagram_file = file_name_or_none(names.psfile);
  v.cell = {l.a, l.b, l.c, l.alpha, l.beta, l.gamma};
  v.radiation_line = rec::file_name(d.radline);
  v.radiation_kind = kind_name(r.radtype);
  v.lines = {api::SpectralLine{r.lambda1, r.dlam1, r.w1}, api::SpectralLine{r.lambda2, r.dlam2, r.w2}};
  v.divergence_parallel = d.div_par;
  v.divergence_normal = d.div_norm;
  v.crystal_radius_cm = d.r;
  v.block_radius_um = d.rb;
  v.mosaic_spread = d.eta;
  v.psi_start = d.psia;
  v.psi_end = d.psie;
  v.steps_per_degree = d.zswin;
  v.nnn = d.nnn;
  v.drumin = d.drumin;
  v.iplotmax = d.iplotmax;
  v.space_group = d.sgno;
  for (const AtomType& t : st.crystal.types) {
    v.atom_types.push_back({rec::file_name(t.symbol), t.fprime, t.fdprime});
  }
  v.atom_lines = d.nat;
  v.primary_hkl = {d.hp, d.kp, d.lp};
  v.primary_f = d.fpin;
  v.primary_phase = d.phin * kDegPerRad;
  v.primary_psi_interval = {d.psiia, d.psiie};
  if (d.ubflag == 1) v.ub = d.ub;
  if (d.lmeas == 1) v.measured_file = file_name_or_none(names.measfile);
  return v;
}

api::CrystalReport crystal_values(const RunState& st) {
  const Lattice& l = st.lattice;
  const Primary& p = st.primary;
  api::CrystalReport c;
  c.space_group_symbol = rec::file_name(st.symmetry.sgsym);
  c.centrosymmetric = st.symmetry.centrosymmetric;
  c.volume = l.v;
  c.reciprocal_cell = {l.as, l.bs, l.cs, l.alphas, l.betas, l.gammas};
  c.f000 = p.f000;
  c.density = p.density;
  c.mu = p.mu;
  c.mu_r = p.mur;
  c.primary_sin_theta_over_lambda = p.stl;
  c.primary_d = l.dp;
  c.primary_f = p.fprim;
  c.primary_phase = p.phase_deg;
  c.provisional = p.fprim > kProvisionalF;
  return c;
}

api::Event event_values(const EventRecord& r) {
  const ListedEvent e = listed_event(r);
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
          .side = std::string(e.side),
          .fwhm = e.fwhm,
          .beta = e.beta,
          .psi = e.psi,
          .azimuth = r.azim * kDegPerRad};
}

api::Pass pass_values(const PassRecord& p) {
  const PassGeometry& g = p.geom;
  const korva::PassPrimary& q = p.prim;
  api::Pass v;
  v.lambda = g.lambda;
  v.dlam = g.dlam;
  v.weight = g.wpass;
  v.theta_primary = g.thetap * kDegPerRad;
  v.primary = {.tbar_cm = q.tbar,
               .absorption = q.ap,
               .polarisation = q.ppol,
               .lorentz = q.lp,
               .y = q.y,
               .effective_thickness_cm = q.teff,
               .extinction_length_cm = q.lambda0,
               .reflectivity = q.qp,
               .intensity = q.ipcalc,
               .psi_half_width = q.psin,
               .measured = p.ipmeas,
               .measured_error = p.ipmerr};
  v.index_limits = {p.hmax, p.kmax, p.lmax};
  v.events_360 = p.nev360;
  v.near = p.nnear;
  v.stored = p.nlist;
  v.listed = p.events.size();
  v.prager = p.nprager;
  for (const EventRecord& r : p.events) v.events.push_back(event_values(r));
  return v;
}

api::ScanSummary summary_values(const RunState& st) {
  const Simulation& sim = st.simulation;
  const Measured& m = st.measured;
  api::ScanSummary s{.calculated_max = sim.icmax,
                  .psi_of_max = sim.psimax,
                  .primary_intensity = sim.iprim,
                  .calculated_min = sim.icmin,
                  .psi_of_min = sim.psimin,
                  .profile_events = sim.nevt,
                  .theta_mean = sim.thmean,
                  .incident_intensity = st.radiation.i0,
                  .measured = std::nullopt};
  if (st.deck.lmeas == 1) {
    s.measured = api::MeasuredSummary{.psi_offset = st.output.dpsi,
                                .max = m.immax,
                                .max_error = m.immaxerr,
                                .psi_of_max = m.psimmax,
                                .primary = m.ipmeas,
                                .primary_error = m.ipmerr,
                                .min = m.immin,
                                .min_error = m.imminerr,
                                .psi_of_min = m.psimmin,
                                .background = m.bkg,
                                .reference_reflections = m.nref};
  }
  return s;
}

api::Profile profile_values(const RunState& st) {
  const IntensityData& sc = st.scans;
  const std::size_t n = sc.icalc.empty() ? 0 : static_cast<std::size_t>(sc.nstep) + 1;
  api::Profile p;
  p.psi_start = st.deck.psia;
  p.steps_per_degree = st.deck.zsw;
  p.psi.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    p.psi[i] = profile_psi(st.deck.psia, st.deck.zsw, static_cast<int>(i));
  }
  p.calculated.assign(sc.icalc.begin(), sc.icalc.begin() + static_cast<std::ptrdiff_t>(n));
  if (st.deck.lmeas == 1 && sc.imeas.size() >= n) {
    std::vector<float>& m =
        p.measured.emplace(sc.imeas.begin(), sc.imeas.begin() + static_cast<std::ptrdiff_t>(n));
    for (float& x : m) {
      if (x >= kNotMeasured) x = std::numeric_limits<float>::quiet_NaN();
    }
  }
  return p;
}

// The two branches psi(lambda) of every listed event of the first pass over
// the wavelength band lamlo..lamhi, sampled at 101 wavelengths; a branch's
// psi is NaN where it has no solution or lies outside psia < psi <= psie,
// as the diagram's psi-lambda panel keeps it.
api::PsiLambda psi_lambda_values(const RunState& st) {
  constexpr int kSamples = 100;  // intervals of the band
  const float lamlo = st.radiation.lamlo, lamhi = st.radiation.lamhi;
  const float band = std::fabs(lamhi - lamlo);
  const float psia = st.deck.psia, psie = st.deck.psie;
  api::PsiLambda v;
  v.lambda_low = lamlo;
  v.lambda_high = lamhi;
  v.lambda.resize(kSamples + 1);
  for (int j = 0; j <= kSamples; ++j) {
    v.lambda[static_cast<std::size_t>(j)] =
        j == kSamples ? lamhi : lamlo + static_cast<float>(j) * band * 0.01f;
  }
  if (st.simulation.passes.empty()) return v;
  const std::vector<EventRecord>& events = st.simulation.passes.front().events;
  for (std::size_t n = 0; n < events.size(); ++n) {
    api::PsiLambdaCurve& c = v.curves.emplace_back();
    c.event = n;
    for (float lam : v.lambda) {
      const std::optional<std::array<float, 2>> psi =
          branch_psi(events[n].curve, lam, st.simulation.psid, st.radiation.radtype, psia,
                     kDegPerRad);
      for (std::size_t s = 0; s < 2; ++s) {
        const bool kept = psi && psia < (*psi)[s] && (*psi)[s] <= psie;
        c.psi[s].push_back(kept ? (*psi)[s] : std::numeric_limits<float>::quiet_NaN());
      }
    }
  }
  return v;
}

}  // namespace

RunResults collect_results(const RunState& st, const FileNames& names, const RunOutcome& outcome) {
  RunResults r;
  r.status = {.exit_status = outcome.exit_status,
              .complete = outcome.exit_status == 0,
              .failure = outcome.failure,
              .deck_hint = st.control.deck_hint};
  r.deck = deck_values(st, names);
  r.crystal = crystal_values(st);
  for (const PassRecord& p : st.simulation.passes) r.passes.push_back(pass_values(p));
  if (outcome.exit_status == 0) {
    r.summary = summary_values(st);
    r.profile = profile_values(st);
    r.psi_lambda = psi_lambda_values(st);
  }
  return r;
}

}  // namespace korva
