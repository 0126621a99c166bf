#include "simulation/event_search.hpp"

#include <cmath>
#include <ostream>

#include "crystal/structure_factor.hpp"
#include "output/listing.hpp"
#include "run/record.hpp"
#include "simulation/intensity.hpp"
#include "simulation/primary.hpp"
#include "simulation/profile.hpp"
#include "simulation/psi_geometry.hpp"

namespace korva {

namespace {

// u.G*.v for two index triples, without intermediate rounding.
double metric(const Lattice& l, double u1, double u2, double u3, double v1, double v2, double v3) {
  return u1 * (l.g11 * v1 + double{l.g12} * v2 + double{l.g13} * v3) +
         u2 * (l.g12 * v1 + double{l.g22} * v2 + double{l.g23} * v3) +
         u3 * (l.g13 * v1 + double{l.g23} * v2 + double{l.g33} * v3);
}

// The structure factor of one reflection by the routine of the radiation.
void structure_factor(RunState& st, int h, int k, int l, float stl, float& f, float& phase,
                      std::ostream& listing) {
  if (st.radiation.radtype == 3) {
    fcalc1_n(h, k, l, f, phase, st.primary.fimag, st.symmetry, st.crystal, st.sfwork, listing,
             st.control.errflag);
  } else {
    fcalc1(h, k, l, stl, f, phase, st.primary.fimag, st.symmetry, st.crystal, st.sfwork, listing,
           st.control.errflag);
  }
}

}  // namespace

SearchFrame search_frame(const Lattice& lat, const PassGeometry& g, const std::array<float, 3>& u,
                         int hp, int kp, int lp) {
  SearchFrame f;
  f.halfq = g.q / 2.0f;
  f.k = g.k;
  f.kcos = g.kcos;
  f.d = g.d;
  f.g1 = double{lat.g11} * hp + double{lat.g12} * kp + double{lat.g13} * lp;
  f.g2 = double{lat.g12} * hp + double{lat.g22} * kp + double{lat.g23} * lp;
  f.g3 = double{lat.g13} * hp + double{lat.g23} * kp + double{lat.g33} * lp;
  f.u = u;
  f.ulen = static_cast<float>(std::sqrt(metric(lat, u[0], u[1], u[2], u[0], u[1], u[2])));
  f.ux = double{u[1]} * lp - double{u[2]} * kp;
  f.uy = double{u[2]} * hp - double{u[0]} * lp;
  f.uz = double{u[0]} * kp - double{u[1]} * hp;
  return f;
}

bool event_geometry(const SearchFrame& f, const Lattice& lat, int hs, int ks, int ls,
                    EventGeometry& e) {
  const float k = f.k;
  // Component of Qs along the primary scattering vector.
  e.p = static_cast<float>(f.g1 * hs + f.g2 * ks + f.g3 * ls) * f.d;
  if (!(f.halfq - k <= e.p && e.p <= f.halfq + k)) return false;
  e.qs2 = static_cast<float>(metric(lat, hs, ks, ls, hs, ks, ls));
  if (e.qs2 > 4.0f * k * k) return false;  // outside the limiting sphere
  e.rho2 = e.qs2 - e.p * e.p;
  if (e.rho2 < 1e-6f) return false;  // on the primary axis
  e.rho = std::sqrt(e.rho2);
  e.z2 = (f.halfq - e.p) * (f.halfq - e.p);
  const float s2 = k * k - e.z2;
  e.cosphi = (e.rho2 + f.kcos * f.kcos - s2) / (2.0f * e.rho * f.kcos);
  // |cosPhi| > 1: the point never touches the sphere (a vanishing kcos,
  // 2 theta = 180, gives no finite cosine and no event).
  if (!(std::fabs(e.cosphi) <= 1.0f)) return false;
  e.phi = std::acos(e.cosphi);

  // Azimuth of the point about the primary axis, counted from U; its sign is
  // that of Qs.(U x Qp).
  e.qs = std::sqrt(e.qs2);
  const float alpha = std::acos(e.p / e.qs);
  float cb = static_cast<float>(metric(lat, hs, ks, ls, f.u[0], f.u[1], f.u[2])) /
             (f.ulen * e.qs * std::sin(alpha));
  cb = std::fmax(-1.0f, std::fmin(1.0f, cb));
  e.beta = std::acos(cb);
  if (hs * f.ux + ks * f.uy + ls * f.uz < 0.0) e.beta = -e.beta;
  return true;
}

float fold_psi(float psi, int radtype, float psia) {
  if (psi > 180.0f || psi < -180.0f) psi = psi - 360.0f * (psi >= 0.0f ? 1.0f : -1.0f);
  if (radtype > 0 && psia >= 0.0f && psi < 0.0f) psi = psi + 360.0f;
  return psi;
}

bool event_search(RunState& st, std::ostream& listing) {
  Simulation& sim = st.simulation;
  const Lattice& lat = st.lattice;
  const Deck& deck = st.deck;
  const Radiation& rad = st.radiation;
  const PassGeometry& g = sim.geom;
  const int hp = deck.hp, kp = deck.kp, lp = deck.lp;
  const SearchFrame frame = search_frame(lat, g, sim.refdir, hp, kp, lp);
  const bool first_pass = sim.pass == 0;

  sim.hmax = static_cast<int>(2.0f * g.k * lat.a);
  sim.kmax = static_cast<int>(2.0f * g.k * lat.b);
  sim.lmax = static_cast<int>(2.0f * g.k * lat.c);
  sim.nev360 = sim.nlist = sim.nnear = 0;
  static const rec::Layout kEmpty("( /, / )");
  listing << kEmpty();

  EventGeometry e;
  for (int hs = -sim.hmax; hs <= sim.hmax; ++hs) {
    for (int ks = -sim.kmax; ks <= sim.kmax; ++ks) {
      for (int ls = -sim.lmax; ls <= sim.lmax; ++ls) {
        if (hs == 0 && ks == 0 && ls == 0) continue;
        if (!event_geometry(frame, lat, hs, ks, ls, e)) continue;
        const float psi1 = fold_psi((e.beta + e.phi) * 57.29578f + sim.psid, rad.radtype, deck.psia);
        const float psi2 = fold_psi((e.beta - e.phi) * 57.29578f + sim.psid, rad.radtype, deck.psia);
        Secondary sec;
        sec.beta_deg = e.phi * 57.29578f;
        sec.rho = e.rho;
        sec.z2 = e.z2;
        sec.cosphi = e.cosphi;

        ++sim.nev360;
        const int hc = hp - hs, kc = kp - ks, lc = lp - ls;
        const float stls = e.qs / 2.0f;
        const float stlc = static_cast<float>(std::sqrt(metric(lat, hc, kc, lc, hc, kc, lc))) / 2.0f;
        sec.thetas = std::asin(std::fmin(g.lambda * stls, 1.0f));
        sec.thetac = std::asin(std::fmin(g.lambda * stlc, 1.0f));
        structure_factor(st, hs, ks, ls, stls, sec.fs, sec.phis, listing);
        if (st.control.errflag == 1) return false;
        structure_factor(st, hc, kc, lc, stlc, sec.fc, sec.phic, listing);
        if (st.control.errflag == 1) return false;
        const float fcode = sec.fs < 0.001f ? 2.0f : sec.fc < 0.001f ? 3.0f : 0.0f;

        const EventIntensity ev = event_intensity(sec, g, sim.prim, deck, rad, st.primary);

        const float psis[2] = {psi1, psi2};
        for (int sol = 0; sol < 2; ++sol) {
          const float psi = psis[sol];
          if (!(deck.psia < psi + 5.0f && psi - 5.0f < deck.psie)) continue;
          ++sim.nnear;
          if (!(deck.drumin > 0.0f && std::fabs(ev.e) >= deck.drumin)) continue;
          if (++sim.nlist > kMaxEvents) {
            static const rec::Layout k1(R"(( " the number of output lines is to large" ))");
            static const rec::Layout k2(R"(( " please increase drumin on the seventh input line" ))");
            listing << k1() << k2();
            return false;
          }
          EventRecord& r = sim.evtab[sim.nlist - 1];
          r[0] = static_cast<float>(hs);
          r[1] = static_cast<float>(ks);
          r[2] = static_cast<float>(ls);
          r[3] = sec.fs;
          r[4] = sec.thetas;
          r[5] = static_cast<float>(hc);
          r[6] = static_cast<float>(kc);
          r[7] = static_cast<float>(lc);
          r[8] = sec.fc;
          r[9] = sec.thetac;
          r[10] = ev.ikorva;
          r[11] = ev.iaufhe;
          r[12] = ev.p12;
          r[13] = ev.abs;
          r[14] = static_cast<float>(sol + 1);
          r[15] = ev.fwhm;
          r[16] = sec.beta_deg;
          r[17] = psi;
          r[18] = sec.phis;
          r[19] = sec.phic;
          if (first_pass) {
            r[20] = e.beta;
            r[21] = e.qs2;
            r[22] = g.q * g.q;
            r[23] = e.p * g.q;
            r[24] = e.rho2;
            r[25] = fcode;
          }
        }
        add_event_profile(ev, sec, psi1, psi2, sim.prim.y, g, deck, rad.radtype, st.scans,
                          sim.nevt);
      }
    }
  }

  sim.nev360 = 2 * sim.nev360;
  if (first_pass) {
    sim.nnear1 = sim.nnear;
    sim.nlist1 = sim.nlist;
  }
  sim.nprager = static_cast<int>(4.0f * lat.v * std::cos(g.thetap) * 3.141593f * 3.141593f /
                                 (g.lambda * g.lambda * g.lambda));
  sim.thmean = sim.thmean + g.thetap * 57.29578f;
  if (st.primary.phase > 3.1415927f) st.primary.phase = st.primary.phase - 6.2831855f;
  if (rad.radtype == 0) {
    const float share = first_pass ? 2.0f / 3.0f : 0.5f;
    st.measured.ipmeas = st.measured.ipmeas * share;
    st.measured.ipmerr = st.measured.ipmerr * share;
  }
  return true;
}

bool wavelength_passes(RunState& st, std::ostream& listing) {
  Simulation& sim = st.simulation;
  Radiation& rad = st.radiation;
  sim.refdir = reference_direction(st.lattice, st.deck.hp, st.deck.kp, st.deck.lp);
  sim.psid = 0;
  if (st.deck.ubflag == 1 &&
      !upsi(sim.refdir, st.deck.ub, st.deck.hp, st.deck.kp, st.deck.lp, sim.psid, listing)) {
    return false;
  }
  sim.iprim = 0;
  float wpass = rad.w1;
  sim.pass = 0;
  while (true) {
    sim.geom = pass_geometry(rad.lambda, rad.dlam, wpass, st.lattice);
    sim.prim = primary_intensity(sim.geom, st.deck, rad, st.primary, st.extinction);
    if (!event_search(st, listing)) return false;
    if (!event_listing(st, listing)) return false;
    zeit(st.control.timer, listing);
    sim.iprim = sim.iprim + sim.prim.ipcalc;
    // A laboratory doublet runs its second line; other radiations one pass.
    sim.pass = sim.pass + 1 + (rad.radtype > 0 ? 1 : 0);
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
  return true;
}

}  // namespace korva
