#include "run/passes.hpp"

#include <ostream>

#include "core/cancel.hpp"
#include "core/constants.hpp"
#include "measured/psi_fit.hpp"
#include "model/pass_sequence.hpp"
#include "model/prager_count.hpp"
#include "model/primary_intensity.hpp"
#include "output/listed_event.hpp"
#include "output/listing.hpp"
#include "output/run_state.hpp"
#include "output/time_report.hpp"
#include "run/listed_notes.hpp"
#include "run/phase_inputs.hpp"
#include "simulation/event_search.hpp"
#include "simulation/pass_geometry.hpp"
#include "simulation/profile.hpp"
#include "simulation/psi_geometry.hpp"

namespace korva {

void close_pass(RunState& st, bool first_pass) {
  Simulation& sim = st.simulation;
  const PassGeometry& g = sim.geom;
  if (first_pass) {
    sim.nnear1 = sim.nnear;
    sim.nlist1 = sim.nlist;
  }
  sim.nprager = prager_count(st.lattice.v, g.thetap, g.lambda);
  sim.thmean = sim.thmean + g.thetap * kDegPerRad;
  st.primary.phase = folded_phase(st.primary.phase);
  const Measured& m = st.measured;
  if (!has_doublet(st.radiation.radtype)) {
    sim.ipmeas_pass = m.ipmeas;
    sim.ipmerr_pass = m.ipmerr;
  } else if (first_pass) {
    sim.ipmeas_pass = m.ipmeas * (2.0f / 3.0f);
    sim.ipmerr_pass = m.ipmerr * (2.0f / 3.0f);
  } else {
    sim.ipmeas_pass = sim.ipmeas_pass * 0.5f;
    sim.ipmerr_pass = sim.ipmerr_pass * 0.5f;
  }
}

void keep_pass(RunState& st) {
  Simulation& sim = st.simulation;
  const Deck& d = st.deck;
  PassRecord& p = sim.passes.emplace_back();
  p.geom = sim.geom;
  p.prim = sim.prim;
  p.hmax = sim.hmax;
  p.kmax = sim.kmax;
  p.lmax = sim.lmax;
  p.nev360 = sim.nev360;
  p.nnear = sim.nnear;
  p.nlist = sim.nlist;
  p.nprager = sim.nprager;
  p.ipmeas = sim.ipmeas_pass;
  p.ipmerr = sim.ipmerr_pass;
  for (int k = 0; k < sim.nlist && k < kMaxEvents; ++k) {
    const EventRecord& r = sim.evtab[static_cast<std::size_t>(k)];
    if (is_listed(r, d.psia, d.psie, d.drumin)) p.events.push_back(r);
  }
}

void close_scan(RunState& st) {
  Simulation& sim = st.simulation;
  Measured& m = st.measured;
  if (has_doublet(st.radiation.radtype)) {
    sim.thmean = sim.thmean / 2.0f;
    if (st.deck.lmeas == 1) {
      m.ipmeas = sim.ipmeas_pass * 3.0f;
      m.ipmerr = sim.ipmerr_pass * 3.0f;
    }
  }
  const PsiOffset fit = psi_offset_fit(st.deck, st.scans, m, sim.icmax, st.control.progress,
                                       st.control.work.fit);
  st.output.nshift = fit.nshift;
  st.output.dpsi = fit.dpsi;
  sim.icmax = fit.icmax;
  clip_negative_rates(st.scans);
}

bool wavelength_passes(RunState& st, std::ostream& listing, Workers& workers) {
  Simulation& sim = st.simulation;
  Radiation& rad = st.radiation;
  sim.refdir = reference_direction(st.lattice, st.deck.hp, st.deck.kp, st.deck.lp);
  sim.psid = 0;
  Notes refused;
  if (st.deck.ubflag == 1 &&
      !upsi(sim.refdir, st.deck.ub, st.deck.hp, st.deck.kp, st.deck.lp, sim.psid, refused)) {
    throw Failure(Phase::kPasses, std::move(refused), "",
                  {.line = "11",
                   .why = "the UB matrix maps the primary reflection (or the reference "
                          "direction) to zero"});
  }
  list_notes(refused, st.control, listing);
  sim.iprim = 0;
  for (const WavelengthPass& line : pass_sequence(rad)) {
    check_cancel(st.control.cancel);
    sim.pass = line.first ? 0 : 1;
    rad.lambda = line.lambda;
    rad.dlam = line.dlam;
    sim.geom = pass_geometry(line.lambda, line.dlam, line.weight, st.lattice);
    sim.prim = primary_intensity(sim.geom, st.deck, rad, st.primary, st.extinction);
    list_notes(event_search(search_input(st), st.primary, sim, st.scans,
                            search_books(st.control), workers),
               st.control, listing);
    close_pass(st, line.first);
    if (!event_listing(st, listing)) return false;
    keep_pass(st);
    time_report(st.control.timer, listing);
    if (!listing) return false;  // the listing can no longer be written
    sim.iprim = sim.iprim + sim.prim.ipcalc;
  }
  ProfileExtremes ext;
  complete_profile(st.scans, sim.iprim, st.deck, ext);
  sim.icmax = ext.icmax;
  sim.psimax = ext.psimax;
  sim.icmin = ext.icmin;
  sim.psimin = ext.psimin;
  close_scan(st);
  return true;
}

}  // namespace korva
