// The chemical symbols of korva's tables for the atoms of a CIF, and whether
// the atoms are taken as ions.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cifdeck/cifdeck.hpp"
#include "crystal/tables/neutron_lengths.hpp"
#include "crystal/tables/xray_scattering.hpp"

namespace korva::cifdeck {

namespace {

// The cell is neutral when its charge is within this part of the sum of the
// charges' magnitudes: occupancies are printed to a few decimals.
constexpr double kNeutralFraction = 1e-3;

std::string trim(const std::string& s) {
  const size_t e = s.find_last_not_of(' ');
  return e == std::string::npos ? "" : s.substr(0, e + 1);
}

std::string ion_name(const std::string& element, int charge) {
  return element + std::to_string(std::abs(charge)) + (charge > 0 ? "+" : "-");
}

}  // namespace

std::string xray_symbol(const std::string& element, int charge) {
  const std::string sym = charge != 0     ? ion_name(element, charge)
                          : element == "Si" ? "Siv"
                          : element == "D"  ? "H"
                                            : element;
  const bool found = std::any_of(symtab.begin(), symtab.end(), [&](const XrayEntry& e) {
    return trim(std::string(e.symbol)) == sym;
  });
  return found ? sym : "";
}

std::string neutron_symbol(const std::string& element) {
  const std::string sym = element == "Si" ? "Siv" : element == "D" ? "H" : element;
  for (const NeutronEntry& e : neutron_table)
    if (trim(std::string(e.symbol)) == sym) return sym;
  return "";
}

std::string settle_charges(std::vector<DeckAtom>& atoms) {
  std::vector<std::string> missing;
  double charge = 0., magnitude = 0.;
  for (const DeckAtom& a : atoms) {
    if (a.charge == 0) continue;
    const std::string ion = ion_name(a.element, a.charge);
    if (xray_symbol(a.element, a.charge).empty() &&
        std::find(missing.begin(), missing.end(), ion) == missing.end())
      missing.push_back(ion);
    const double q = a.cif_occ * a.multiplicity * a.charge;
    charge += q;
    magnitude += std::fabs(q);
  }
  if (magnitude == 0.) return "";
  std::string why;
  if (!missing.empty()) {
    why = "the X-ray table has no ion";
    for (size_t i = 0; i < missing.size(); ++i) why += (i ? ", " : " ") + missing[i];
  } else if (std::fabs(charge) > kNeutralFraction * magnitude) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%+.3g", charge);
    why = std::string("the oxidation numbers give the cell a charge of ") + buf;
  } else {
    return "";
  }
  for (DeckAtom& a : atoms) a.charge = 0;
  return why + ": neutral atoms are taken for all species";
}

}  // namespace korva::cifdeck
