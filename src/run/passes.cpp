#include "run/passes.hpp"

#include <ostream>

#include "core/cancel.hpp"
#include "core/constants.hpp"
#include "core/zeit.hpp"
#include "measured/psi_fit.hpp"
#include "model/prager_count.hpp"
#include "model/primary_intensity.hpp"
#include "output/listed_event.hpp"
#include "output/listing.hpp"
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
  if (st.primary.phase > kPi) st.primary.phase = st.primary.phase - kTwoPi;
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
  psi_offset_fit(st);
  clip_negative_rates(st.scans);
}

bool wavelength_passes(RunState& st, std::ostream& listing, Workers& workers) {
  Simulation& sim = st.simulation;
  Radiation& rad = st.radiation;
  sim.refdir = reference_direction(st.lattice, st.deck.hp, st.deck.kp, st.deck.lp);
  sim.psid = 0;
  if (st.deck.ubflag == 1 &&
      !upsi(sim.refdir, st.deck.ub, st.deck.hp, st.deck.kp, st.deck.lp, sim.psid, listing)) {
    st.control.fault = {.line = "11",
                        .why =
                            "the UB matrix maps the primary reflection (or the reference "
                            "direction) to zero"};
    return false;
  }
  sim.iprim = 0;
  float wpass = rad.w1;
  sim.pass = 0;
  while (true) {
    check_cancel(st.control.cancel);
    sim.geom = pass_geometry(rad.lambda, rad.dlam, wpass, st.lattice);
    sim.prim = primary_intensity(sim.geom, st.deck, rad, st.primary, st.extinction);
    if (!event_search(st, listing, workers)) return false;
    close_pass(st, sim.pass == 0);
    if (!event_listing(st, listing)) return false;
    keep_pass(st);
    zeit(st.control.timer, listing);
    if (!listing) return false;  // the listing can no longer be written
    sim.iprim = sim.iprim + sim.prim.ipcalc;
    // A laboratory doublet runs its second line; other radiations one pass.
    sim.pass = sim.pass + 1 + (has_doublet(rad.radtype) ? 0 : 1);
    if (sim.pass != 1) break;
    rad.lambda = rad.lambda2;
    rad.dlam = rad.dlam2;
    wpass = rad.w2;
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
