// gemmi's direct-summation structure factors (StructureFactorCalculator with
// the International Tables 1992 coefficients), the peer the bench compares
// korva's structure-factor rate with.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace korva::bench {

struct PeerSite {
  std::string element;          // chemical symbol, e.g. "C"
  std::array<double, 3> xyz{};  // fractional
  double occ = 1;
  std::array<double, 6> u{};  // U11 U22 U33 U12 U13 U23, square angstrom
};

struct PeerModel {
  std::array<double, 6> cell{};  // a b c alpha beta gamma
  int sgno = 1;
  std::vector<PeerSite> sites;                         // the asymmetric unit
  std::vector<std::pair<std::string, double>> fprime;  // f' per element
};

struct PeerResult {
  double seconds = 0;             // best wall time of one sweep over the reflections
  std::vector<double> amplitude;  // |F| per reflection
};

// |F| of every reflection, timed over `rounds` sweeps (the best one counts).
PeerResult peer_structure_factors(const PeerModel& model,
                                  const std::vector<std::array<int, 3>>& hkl, int rounds);

}  // namespace korva::bench
