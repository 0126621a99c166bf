#include "crystal/report.hpp"

#include <cmath>
#include <string>
#include <utility>

#include "core/constants.hpp"
#include "core/failure.hpp"
#include "core/record.hpp"
#include "crystal/absorption.hpp"
#include "crystal/scattering.hpp"
#include "crystal/structure_factor.hpp"

namespace korva {

namespace {

// The X-ray absorption at one wavelength: density, mu of the tables and mu
// R, and the mu taken (from the dispersion terms where every type has an f'').
struct XrayAbsorption {
  float density = 0, mu_tables = 0, mur_tables = 0;
  bool dispersion = false;
  float mu = 0, mur = 0;
};

// The absorption at lambda, the tables' warnings appended to notes. False,
// with the structure factor's messages in failure, where the dispersion
// terms' F(000) cannot be computed.
bool xray_absorption(const ReportInput& in, const Crystal& crystal, float lambda, float fscale,
                     SfWork& work, XrayAbsorption& a, Notes& notes, Notes& failure) {
  mue(lambda, in.lattice.v, a.mu_tables, crystal, a.density, notes);
  a.mur_tables = in.deck.r * a.mu_tables;
  a.mu = a.mu_tables;
  a.mur = a.mur_tables;
  if (!all_fdprime_nonzero(crystal)) return true;
  const std::optional<StructureFactor> origin =
      fcalc1(0, 0, 0, 0.0f, in.symmetry, crystal, work, failure);
  if (!origin) return false;
  a.dispersion = true;
  a.mu = mu_from_dispersion(fscale, origin->imag);
  a.mur = in.deck.r * a.mu;
  return true;
}

float amplitude_scale(float lambda, const Lattice& lat) {
  return lambda * kElectronRadiusFm * lat.vrec * 1000.0f;
}

}  // namespace

bool primary_amplitude(const ReportInput& in, const Crystal& crystal, SfWork& work, Primary& p,
                       Notes& notes) {
  const Deck& d = in.deck;
  if (d.fpin == 0.0f) {
    const std::optional<StructureFactor> sf =
        is_neutron(in.radiation.radtype)
            ? fcalc1_n(d.hp, d.kp, d.lp, in.symmetry, crystal, work, notes)
            : fcalc1(d.hp, d.kp, d.lp, p.stl, in.symmetry, crystal, work, notes);
    if (!sf) return false;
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

bool primary_at_wavelength(const ReportInput& in, const Crystal& crystal, const Primary& reported,
                           float lambda, SfWork& work, Primary& p) {
  p = reported;
  p.fscale = amplitude_scale(lambda, in.lattice);
  if (is_neutron(in.radiation.radtype)) return true;
  XrayAbsorption a;
  Notes unused;  // a planning run's messages are not listed
  if (!xray_absorption(in, crystal, lambda, p.fscale, work, a, unused, unused)) return false;
  p.density = a.density;
  p.mu = a.mu;
  p.mur = a.mur;
  return true;
}

CrystalReport crystal_report(const ReportInput& in, Crystal& c, SfWork& work) {
  CrystalReport r;
  Primary& p = r.primary;
  const Deck& d = in.deck;
  const Lattice& lat = in.lattice;
  const Radiation& rad = in.radiation;
  r.neutrons = is_neutron(rad.radtype);
  const float lambda = rad.lambda1;

  // The primary must reach the Ewald sphere, with every line of the run: a
  // doublet's second line is the longer one (the deck orders the pair).
  p.stl = lat.stlp;
  const float longest = has_doublet(rad.radtype) ? std::fmax(lambda, rad.lambda2) : lambda;
  if (p.stl * longest > 1.0f) {
    static const rec::Layout k(
        R"(( /, /, /, " The wavelength is to large", /, " the primary reflection is outside of the Ewald-sphere !!" ))");
    throw Failure(Phase::kCrystalReport, {{NoteKind::kError, k()}}, "",
                  {.line = "10",
                   .value = 0,
                   .values = 3,
                   .why = "lie outside the Ewald sphere of the wavelength of line 4: "
                          "lambda / 2d is above 1"});
  }

  if (c.uinput != 0) u_to_beta(c, lat);
  sf_prepare(work, in.symmetry, c);

  Notes messages;
  if (!primary_amplitude(in, c, work, p, messages)) {
    throw Failure(Phase::kCrystalReport, std::move(messages), "",
                  temperature_fault(work.failed_atom, d.nat));
  }
  r.provisional = p.fprim > kProvisionalF;

  p.fscale = amplitude_scale(lambda, lat);
  p.cross_section = kPi * d.r * d.r;

  // F(000) from the types' scattering at sin(theta)/lambda = 0: f0 of the
  // X-ray tables, the coherent length for neutrons.
  for (AtomType& t : c.types) {
    if (r.neutrons) {
      t.ftab[0] = t.fprime;
    } else {
      fill_ftab(t);
    }
  }
  p.f000 = 0;
  for (const AtomType& t : c.types) p.f000 = p.f000 + t.cellcount * t.ftab[0];

  if (r.neutrons) {
    mue_n(lat.v, c, p.density, r.absorption);
    p.mu = 0;
    p.mur = 0;
    return r;
  }
  XrayAbsorption a;
  const bool absorbed = xray_absorption(in, c, lambda, p.fscale, work, a, r.absorption, r.failure);
  p.density = a.density;
  r.mu_tables = a.mu_tables;
  r.mur_tables = a.mur_tables;
  r.dispersion = a.dispersion;
  p.mu = absorbed ? a.mu : a.mu_tables;
  p.mur = absorbed ? a.mur : a.mur_tables;
  return r;
}

}  // namespace korva
