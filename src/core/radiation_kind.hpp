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

// What the phases ask of a kind, answered for every kind in one place (a
// new kind is named by the compiler here, and in every switch over it).
struct KindAnswers {
  bool doublet = false;      // two spectral lines and thus two wavelength passes
  bool tube = false;         // the K-alpha lines of a tube, known by its anode's name
  bool synchrotron = false;  // a beam behind a monochromator crystal
  bool neutron = false;      // scattering lengths, no absorption
  // The polarisation P of the incident beam: 0 for the unpolarised tube
  // beam of a doublet, +1 or -1 for a synchrotron beam, 1 for neutrons (for
  // which every polarisation factor is 1).
  float polarisation = 0.0f;
  const char* name = "";     // the kind in the words of the results documents
};

// The answers in the order of KindAnswers: doublet, tube, synchrotron,
// neutron, P, name (korva-deck's C++17 readers include this header too: no
// designated initializers).
constexpr KindAnswers answers(RadiationKind k) {
  switch (k) {
    case RadiationKind::kTube:
      return {true, true, false, false, 0.0f, "tube"};
    case RadiationKind::kFreePair:
      return {true, false, false, false, 0.0f, "wavelength pair"};
    case RadiationKind::kSynchrotronPlus:
      return {false, false, true, false, 1.0f, "synchrotron, P = +1"};
    case RadiationKind::kSynchrotronMinus:
      return {false, false, true, false, -1.0f, "synchrotron, P = -1"};
    case RadiationKind::kNeutron:
      return {false, false, false, true, 1.0f, "neutrons"};
  }
  return {};  // (a value of no kind)
}

// Two spectral lines and thus two wavelength passes (a tube or a free pair).
constexpr bool has_doublet(RadiationKind k) { return answers(k).doublet; }

// The lines of a tube (Cu, Mo, Ag K-alpha), named by the tube.
constexpr bool is_tube(RadiationKind k) { return answers(k).tube; }

constexpr bool is_synchrotron(RadiationKind k) { return answers(k).synchrotron; }

constexpr bool is_neutron(RadiationKind k) { return answers(k).neutron; }

// The polarisation P of the incident beam (KindAnswers::polarisation).
constexpr float polarisation_sign(RadiationKind k) { return answers(k).polarisation; }

// A synchrotron beam polarised in the horizontal plane (P = +1).
constexpr bool polarised_in_plane(RadiationKind k) {
  return is_synchrotron(k) && polarisation_sign(k) > 0.0f;
}

// The number of wavelength passes of a run.
constexpr int pass_count(RadiationKind k) { return has_doublet(k) ? 2 : 1; }

// The kind in the words of the results documents.
constexpr const char* kind_name(RadiationKind k) { return answers(k).name; }

}  // namespace korva
