// Atomic scattering: lookup of X-ray scattering-factor coefficients and
// dispersion corrections, evaluation of f0(s), and lookup of neutron
// scattering lengths.
#include "crystal/scattering.hpp"

#include <cmath>
#include <string>

#include "crystal/tables/neutron_lengths.hpp"
#include "crystal/tables/xray_scattering.hpp"
#include "core/record.hpp"
#include "core/tube_lines.hpp"

namespace korva {

namespace {

// A chemical symbol as a 4-character field: a shorter text is padded with
// blanks on the right; a longer one is kept whole (and then matches nothing).
std::string field4(std::string_view symbol) {
  std::string s(symbol);
  if (s.size() < 4) s.resize(4, ' ');
  return s;
}

// Ions whose four-Gaussian fit is valid only up to s = 1.5.
bool short_gauss_range(std::string_view symbol) {
  static constexpr std::string_view kShort[] = {"O1- ", "F1- ", "Sc3+", "Ti2+",
                                                "Ti3+", "Ti4+", "V3+ "};
  for (std::string_view s : kShort) {
    if (s == symbol) return true;
  }
  return false;
}

}  // namespace

bool upform(std::string_view symbol, AtomType& type, std::string_view radname, Notes& notes) {
  const std::string sym = field4(symbol);
  const XrayEntry* entry = nullptr;
  for (const XrayEntry& e : symtab) {
    if (e.symbol == sym) {
      entry = &e;
      break;
    }
  }
  if (entry == nullptr) {
    static const rec::Layout kUnknown(
        "( \" The chemical symbol: \", A4, \" does not correspond to an\", \" atom/ion name\", /,"
        " \" given in the Table 6.1.1.4 of the Internatio\", \"nal Tables for Crystallography,\","
        " /, \" Vol. C, p. 500 - 502\" )");
    notes.push_back({NoteKind::kError, kUnknown(sym)});
    return false;
  }

  type.zat = entry->z;
  for (int i = 0; i < 9; ++i) type.coef[i] = entry->gauss[i];
  for (int i = 0; i < 4; ++i) type.coef[9 + i] = entry->high[i];
  type.coef[13] = short_gauss_range(sym) ? 1.5f : 2.0f;

  // Dispersion corrections for the laboratory K-alpha radiations; for any
  // other radiation the deck's f' and f'' stay.
  if (const TubeLines* tube = find_tube(radname)) {
    type.fprime = entry->disp[2 * tube->dispersion];
    type.fdprime = entry->disp[2 * tube->dispersion + 1];
  }
  return true;
}

float f0(const std::array<float, 14>& coef, float s) {
  const float s2 = s * s;
  if (s <= coef[13]) {
    return coef[0] * std::exp(-coef[1] * s2) + coef[2] * std::exp(-coef[3] * s2) +
           coef[4] * std::exp(-coef[5] * s2) + coef[6] * std::exp(-coef[7] * s2) + coef[8];
  }
  const float s3 = s2 * s;
  return std::exp(coef[9] + coef[10] * s + coef[11] * s2 / 10.0f + coef[12] * s3 / 100.0f);
}

void fill_ftab(AtomType& type) {
  for (int k = 0; k < 120; ++k) {
    const float s = 0.05f * static_cast<float>(k);
    type.ftab[k] = f0(type.coef, s);
  }
}

bool upform_n(std::string_view symbol, int& z, float& b, Notes& notes) {
  const std::string sym = field4(symbol);
  int k = 0;
  for (int i = 0; i < kNeutronTableSize; ++i) {
    if (neutron_table[i].symbol == sym) {
      k = i + 1;
      break;
    }
  }
  if (k == 0) {
    static const rec::Layout kUnknown(
        "( \" The chemical symbol: \", A4, \" does not correspond to an\", \" atom name\" )");
    notes.push_back({NoteKind::kError, kUnknown(sym)});
    return false;
  }

  z = k;
  if (b != 0.0f) return true;  // a length given on the deck overrides the table
  const NeutronEntry& entry = neutron_table[k - 1];
  if (!entry.known) {
    static const rec::Layout kNoLength(
        "( \" The scattering length is not known for the atomic number \", I3 )");
    notes.push_back({NoteKind::kWarning, kNoLength(k)});  // the run goes on with b = 0
    return true;
  }
  b = entry.b;
  return true;
}

}  // namespace korva
