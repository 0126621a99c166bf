// The K-alpha doublets of the laboratory X-ray tubes that deck line 4 names
// by their anode ("Cu", or "Cu K-alpha": the first two characters decide),
// one row per tube: the wavelengths, widths and weights of its two lines,
// the tube constant and attenuator factor of its runs and where its f' and
// f'' stand in the X-ray scattering table. The deck reader, its hints, the
// scattering factors and korva-deck all read this table.
#pragma once

#include <cstddef>
#include <string_view>

namespace korva {

struct TubeLines {
  std::string_view name;  // the anode as deck line 4 writes it, and the run's radname
  float lambda1, dlam1;   // K-alpha1: wavelength (angstrom), full width / wavelength
  float lambda2, dlam2;   // K-alpha2
  float w1, w2;           // the lines' weights (K-alpha2 half of K-alpha1)
  float fa;               // attenuator factor
  float m;                // tube constant
  // The tube's f', f'' in the X-ray scattering table (crystal/tables): the
  // pair disp[2 dispersion], disp[2 dispersion + 1].
  std::size_t dispersion;
};

// The wavelengths: Cu K-alpha1 and K-alpha2 as International Tables for
// Crystallography Vol. C, section 4.2.2, gives them; Mo and Ag to fewer
// digits, Mo as Bearden (Rev. Mod. Phys. 39, 78 (1967)) gives it in his
// A* units. The widths are the full widths at half maximum of the lines
// relative to their wavelengths; the Lorentzian line shapes of Hoelzer,
// Fritsch, Deutsch, Haertwig and Foerster (Phys. Rev. A 56, 4554 (1997))
// give 0.000298 and 0.000419 for Cu.
inline constexpr TubeLines kTubes[] = {
    {"Cu", 1.540598f, 0.000306f, 1.544426f, 0.000413f, 1.0f, 0.5f, 12.179f, 0.89423f, 0},
    {"Mo", 0.7093f, 0.00041f, 0.71359f, 0.00045f, 1.0f, 0.5f, 16.68f, 0.97749f, 1},
    {"Ag", 0.55942f, 0.00048f, 0.563811f, 0.00052f, 1.0f, 0.5f, 13.95f, 0.986f, 2},
};

// The tube named by the first two characters of `code` ("Cu K-alpha"), or
// nullptr.
constexpr const TubeLines* find_tube(std::string_view code) {
  const std::string_view anode = code.substr(0, 2);
  for (const TubeLines& t : kTubes) {
    if (t.name == anode) return &t;
  }
  return nullptr;
}

}  // namespace korva
