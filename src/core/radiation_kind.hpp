// The kind of radiation of a run, from the code at the start of deck line 4:
// a laboratory doublet (a tube's K-alpha1/K-alpha2 pair or a freely chosen
// pair of wavelengths, code 0), a synchrotron beam behind a monochromator
// crystal polarised in (code 1) or normal to (code 2) the horizontal plane,
// or neutrons (code 3). What the phases ask of it is in the functions below.
#pragma once

namespace korva {

enum class RadiationKind {
  kTube,               // Cu, Mo or Ag K-alpha: built-in wavelengths, f' and f''
  kFreePair,           // two wavelengths as typed (f' and f'' from the deck)
  kSynchrotronPlus,    // code 1, incident polarisation P = +1
  kSynchrotronMinus,   // code 2, P = -1
  kNeutron,            // code 3: scattering lengths, no absorption, P = 1
};

// Two spectral lines and thus two wavelength passes (a tube or a free pair).
constexpr bool has_doublet(RadiationKind k) {
  return k == RadiationKind::kTube || k == RadiationKind::kFreePair;
}

constexpr bool is_synchrotron(RadiationKind k) {
  return k == RadiationKind::kSynchrotronPlus || k == RadiationKind::kSynchrotronMinus;
}

constexpr bool is_neutron(RadiationKind k) { return k == RadiationKind::kNeutron; }

// The polarisation P of the incident beam: 0 for the unpolarised tube beam
// of a doublet, +1 or -1 for a synchrotron beam, 1 for neutrons (for which
// every polarisation factor is 1).
constexpr float polarisation_sign(RadiationKind k) {
  switch (k) {
    case RadiationKind::kSynchrotronMinus:
      return -1.0f;
    case RadiationKind::kSynchrotronPlus:
    case RadiationKind::kNeutron:
      return 1.0f;
    default:
      return 0.0f;
  }
}

// The number of wavelength passes of a run.
constexpr int pass_count(RadiationKind k) { return has_doublet(k) ? 2 : 1; }

// The kind in the words of the results documents.
constexpr const char* kind_name(RadiationKind k) {
  switch (k) {
    case RadiationKind::kTube:
      return "tube";
    case RadiationKind::kFreePair:
      return "wavelength pair";
    case RadiationKind::kSynchrotronPlus:
      return "synchrotron, P = +1";
    case RadiationKind::kSynchrotronMinus:
      return "synchrotron, P = -1";
    case RadiationKind::kNeutron:
      return "neutrons";
  }
  return "";
}

}  // namespace korva
