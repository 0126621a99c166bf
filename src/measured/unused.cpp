#include "measured/unused.hpp"

#include "core/record.hpp"

namespace korva::meas {

namespace {

// A psi as the listing writes it, two decimals.
std::string degrees(float psi) {
  static const rec::Layout k("( F12.2 )");
  std::string s = k(psi);
  s.pop_back();  // the record end
  return s.substr(s.find_first_not_of(' '));
}

std::string primary(const Deck& d) {
  return "the primary reflection " + std::to_string(d.hp) + " " + std::to_string(d.kp) + " " +
         std::to_string(d.lp);
}

// "its record ... lies", "its 3 records ... lie".
std::string records(int n, const Deck& d) {
  return n == 1 ? "its record of " + primary(d)
                : "its " + std::to_string(n) + " records of " + primary(d);
}

}  // namespace

Unused unused_reason(const PrimaryScan& scan) {
  if (scan.records == 0) return Unused::no_primary;
  if (scan.inside == 0) return Unused::outside_scan;
  return Unused::not_usable;
}

std::string unused_text(Unused why, const Deck& d, RadiationKind kind, const PrimaryScan& scan) {
  switch (why) {
    case Unused::no_primary:
      return std::string("the file holds no ") + (scan.cut.empty() ? "" : "complete ") +
             "record of " + primary(d) + " (deck line 10)";
    case Unused::outside_scan: {
      const bool one = scan.records == 1 || scan.psi_low == scan.psi_high;
      return records(scan.records, d) + (scan.records == 1 ? " lies" : " lie") + " at psi " +
             degrees(scan.psi_low) + (one ? "" : " to " + degrees(scan.psi_high)) +
             ", outside the scan from " + degrees(d.psia) + " to " + degrees(d.psie) +
             " (deck line 6)";
    }
    case Unused::not_usable:
      return records(scan.unusable, d) + " inside the scan " + (scan.unusable == 1 ? "is" : "are") +
             " not usable (" + std::string(reason_text(scan.why)) + ")";
    case Unused::no_format:
      return "korva reads no measured-data file for the radiation of deck line 4 (" +
             std::string(kind_name(kind)) + ")";
  }
  return "";
}

}  // namespace korva::meas
