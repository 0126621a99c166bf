#include "crystal/report.hpp"

#include <cmath>
#include <ostream>
#include <vector>

#include "core/constants.hpp"
#include "core/record.hpp"
#include "crystal/absorption.hpp"
#include "crystal/scattering.hpp"
#include "crystal/structure_factor.hpp"

namespace korva {

namespace {

void warning_box(std::ostream& listing) {
  static const rec::Layout k(
      R"(( /, /, "****************************************************************************", /, "****************************************************************************", /, "**                                                                        **", /, "**    The structure factor of the primary reflection is larger than 2!    **", /, "**    This part of KORVA-xx is in work!                                   **", /, "**    Only provisional results are obtained!                              **", /, "**    Calculation without interference term, (nnn = 0) is recommended!    **", /, "**                                                                        **", /, "**                                                                        **", /, "****************************************************************************", /, "****************************************************************************", /, / ))");
  listing << k();
}

void lattice_record(const Lattice& l, std::ostream& listing) {
  static const rec::Layout k(
      R"(( /, /, " Lattice constants input by the user:", /, 3F10.4, 2X, 3F10.2, /, " Volume:", F12.4, /, /, " Reciprocal lattice constants:", /, 3F10.4, 2X, 3F10.2, /, " Reciprocal volume:", F12.6 ))");
  listing << k(l.a, l.b, l.c, l.alpha, l.beta, l.gamma, l.v, l.as, l.bs, l.cs, l.alphas, l.betas,
               l.gammas, l.vrec);
}

void xray_types(Crystal& c, std::ostream& listing) {
  static const rec::Layout kHead(
      R"(( /, /, " Scattering factor tables: Int.", " Tables for Crystallography, Vol. C, 219 - 222, 500 - 503" ))");
  static const rec::Layout kType(
      R"~(( /, 1X, A4, ":", I3, " atoms with atomic number", I3, /, /, " f':", F8.4, 5X, "f'':", F8.4, /, /, " f : (sin(theta)/lambda = 0., 0.1, 0.2, ... 5.9)", /, /, 1(10F7.3) ))~");
  listing << kHead();
  for (AtomType& t : c.types) {
    fill_ftab(t);
    std::vector<rec::Value> v{std::string_view(t.symbol), std::lround(t.cellcount),
                              static_cast<long long>(t.zat), t.fprime, t.fdprime};
    for (std::size_t k = 0; k < t.ftab.size(); k += 2) v.emplace_back(t.ftab[k]);
    listing << kType.write(v);
  }
}

void neutron_types(Crystal& c, std::ostream& listing) {
  static const rec::Layout k(
      R"(( /, 1X, A4, ":", F5.2, " atoms with atomic number", I3, ", coherent scattering length:", F8.4 ))");
  for (AtomType& t : c.types) {
    t.ftab[0] = t.fprime;
    listing << k(t.symbol, t.cellcount, t.zat, t.fprime);
  }
}

void atom_records(const Crystal& c, const Lattice& lat, std::ostream& listing) {
  static const rec::Layout kBeta(
      R"(( /, " Atomic position and temperature parameters (beta-ij are input by the user):" ))");
  static const rec::Layout kU(
      R"(( /, " Atomic position and temperature parameters (u-ij are input by the user):" ))");
  static const rec::Layout kAtom(
      R"(( /, 1X, A4, F9.6, 2X, 3F10.6, /, " beta:", 6F10.6, /, " u   :", 6F10.6 ))");
  listing << (c.uinput == 0 ? kBeta() : kU());
  for (int j = 0; j < c.nat; ++j) {
    const Atom& a = c.atoms[j];
    const AtomType& t = c.types[static_cast<int>(a.typ) - 1];
    const std::array<float, 6> u = c.uinput == 0 ? beta_to_u(a.b, lat) : a.u;
    std::vector<rec::Value> v{std::string_view(t.symbol), a.occ, a.xyz[0], a.xyz[1], a.xyz[2]};
    for (float x : a.b) v.emplace_back(x);
    for (float x : u) v.emplace_back(x);
    listing << kAtom.write(v);
  }
}

// The X-ray absorption at lambda: density and mu from the tables, mu R, and
// mu from the dispersion terms instead where every type has an f''; with
// their listing lines.
bool xray_absorption(const RunState& st, float lambda, SfWork& work, Primary& p,
                     std::ostream& listing) {
  const Lattice& lat = st.lattice;
  mue(lambda, lat.v, p.mu, st.crystal, p.density, listing);
  p.mur = st.deck.r * p.mu;
  static const rec::Layout kDensity(
      R"(( /, /, " Density                                               :", F10.3, " g/cm -3", /, " Linear absorption coefficient (I.T., 1962, III, 157ff):", F10.3, " cm -1" ))");
  listing << kDensity(p.density, p.mu);
  if (p.mur > 31.5f) {
    static const rec::Layout k1(R"(( /, /, " mue*radius is greater than 31.5," ))");
    static const rec::Layout k2(R"(( " the absorption factor cannot be calculated" ))");
    static const rec::Layout k3(R"(( " the absorption factor is set to 1.", /, / ))");
    listing << k1() << k2() << k3();
  }
  if (all_fdprime_nonzero(st.crystal)) {
    const std::optional<StructureFactor> origin =
        fcalc1(0, 0, 0, 0.0f, st.symmetry, st.crystal, work, listing);
    if (!origin) return false;
    p.mu = mu_from_dispersion(p.fscale, origin->imag);
    p.mur = st.deck.r * p.mu;
    static const rec::Layout k(
        R"(( " Linear absorption coefficient (dispersion correction) :", F10.3, " cm -1", /, / ))");
    listing << k(p.mu);
  }
  return true;
}

float amplitude_scale(float lambda, const Lattice& lat) {
  return lambda * kElectronRadiusFm * lat.vrec * 1000.0f;
}

}  // namespace

bool primary_amplitude(RunState& st, std::ostream& listing) {
  Primary& p = st.primary;
  const Deck& d = st.deck;
  if (d.fpin == 0.0f) {
    const std::optional<StructureFactor> sf =
        is_neutron(st.radiation.radtype)
            ? fcalc1_n(d.hp, d.kp, d.lp, st.symmetry, st.crystal, st.sfwork, listing)
            : fcalc1(d.hp, d.kp, d.lp, p.stl, st.symmetry, st.crystal, st.sfwork, listing);
    if (!sf) {
      st.control.fault = temperature_fault(st.sfwork.failed_atom, d.nat);
      return false;
    }
    p.fprim = sf->f;
    p.phase = sf->phase;
  } else {
    p.fprim = d.fpin;
    p.phase = d.phin;
  }
  if (p.fprim >= 0.001f) {
    p.phase_deg = p.phase * kDegPerRad;
  } else {
    p.phase = p.phase_deg = 0;
  }
  return true;
}

bool primary_at_wavelength(const RunState& st, float lambda, SfWork& work, Primary& p) {
  p = st.primary;
  p.fscale = amplitude_scale(lambda, st.lattice);
  if (is_neutron(st.radiation.radtype)) return true;
  std::ostream discarded(nullptr);
  return xray_absorption(st, lambda, work, p, discarded);
}

bool crystal_report(RunState& st, std::ostream& listing) {
  Primary& p = st.primary;
  const Deck& d = st.deck;
  Crystal& c = st.crystal;
  const Lattice& lat = st.lattice;
  const bool neutrons = is_neutron(st.radiation.radtype);
  const float lambda = st.radiation.lambda1;

  // The primary must reach the Ewald sphere, with every line of the run: a
  // doublet's second line is the longer one (the deck orders the pair).
  p.stl = lat.stlp;
  const float longest =
      has_doublet(st.radiation.radtype) ? std::fmax(lambda, st.radiation.lambda2) : lambda;
  if (p.stl * longest > 1.0f) {
    static const rec::Layout k(
        R"(( /, /, /, " The wavelength is to large", /, " the primary reflection is outside of the Ewald-sphere !!" ))");
    listing << k();
    st.control.fault = {.line = "10",
                        .value = 0,
                        .values = 3,
                        .why =
                            "lie outside the Ewald sphere of the wavelength of line 4: "
                            "lambda / 2d is above 1"};
    return false;
  }

  if (c.uinput != 0) u_to_beta(c, lat);
  sf_prepare(st.sfwork, st.symmetry, c);

  if (!primary_amplitude(st, listing)) return false;
  if (p.fprim > kProvisionalF) {
    warning_box(listing);
    st.deck.title =
        "       P r o v i s i o n a l    output  of  KORVA-xx  for  F-prim > 2  !!!      ";
  }

  p.fscale = amplitude_scale(lambda, lat);
  p.cross_section = kPi * d.r * d.r;

  lattice_record(lat, listing);
  if (neutrons) {
    neutron_types(c, listing);
  } else {
    xray_types(c, listing);
  }
  p.f000 = 0;
  for (const AtomType& t : c.types) p.f000 = p.f000 + t.cellcount * t.ftab[0];
  static const rec::Layout kF000(R"(( /, " F000:", F8.2 ))");
  listing << kF000(p.f000);
  atom_records(c, lat, listing);

  if (neutrons) {
    mue_n(lat.v, c, p.density, listing);
    p.mu = 0;
    p.mur = 0;
    static const rec::Layout k(R"(( /, /, " Density   :", F10.3, " g/cm -3", / ))");
    listing << k(p.density);
    return true;
  }

  return xray_absorption(st, lambda, st.sfwork, p, listing);
}

}  // namespace korva
