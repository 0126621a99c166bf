#include "output/crystal_listing.hpp"

#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "core/record.hpp"
#include "crystal/absorption.hpp"
#include "crystal/structure_factor.hpp"
#include "output/notes_listing.hpp"

namespace korva {

namespace {

// The warning of provisional results: a box 76 columns wide, two empty
// records above it and one below, each row of the box one record.
namespace box {

// The frame at the top and the bottom, two rows of stars each.
constexpr std::string_view kFrame =
    R"("****************************************************************************")";
// A row inside the frame without text.
constexpr std::string_view kEmpty =
    R"("**                                                                        **")";
// The four rows of the message.
constexpr std::string_view kTooLarge =
    R"("**    The structure factor of the primary reflection is larger than 2!    **")";
constexpr std::string_view kInWork =
    R"("**    This part of KORVA-xx is in work!                                   **")";
constexpr std::string_view kProvisional =
    R"("**    Only provisional results are obtained!                              **")";
constexpr std::string_view kAdvice =
    R"("**    Calculation without interference term, (nnn = 0) is recommended!    **")";

// The rows from the top: the frame, an empty row, the message, two empty
// rows, the frame.
constexpr std::array<std::string_view, 11> kRows = {kFrame,  kFrame,       kEmpty,  kTooLarge,
                                                    kInWork, kProvisional, kAdvice, kEmpty,
                                                    kEmpty,  kFrame,       kFrame};

// The box as one layout: two empty records, the rows, an empty record.
std::string layout_text() {
  std::string text = "( /, /";
  for (std::string_view row : kRows) {
    text += ", ";
    text += row;
    text += ", /";
  }
  text += ", / )";
  return text;
}

}  // namespace box

void warning_box(std::ostream& listing) {
  static const rec::Layout k(box::layout_text());
  listing << k();
}

// The lattice as the deck gave it and its reciprocal: each a heading, the
// three lengths (angstrom, 1/angstrom) and three angles (degrees), and the
// volume of the cell.
namespace lattice {

constexpr std::string_view kDirect =
    R"(/, /, " Lattice constants input by the user:", /, 3F10.4, 2X, 3F10.2, /, " Volume:", F12.4)";
constexpr std::string_view kReciprocal =
    R"(/, /, " Reciprocal lattice constants:", /, 3F10.4, 2X, 3F10.2, /, " Reciprocal volume:", F12.6)";

std::string layout_text() {
  return "( " + std::string(kDirect) + ", " + std::string(kReciprocal) + " )";
}

}  // namespace lattice

void lattice_record(const Lattice& l, std::ostream& listing) {
  static const rec::Layout k(lattice::layout_text());
  listing << k(l.a, l.b, l.c, l.alpha, l.beta, l.gamma, l.v, l.as, l.bs, l.cs, l.alphas, l.betas,
               l.gammas, l.vrec);
}

// Per X-ray type: its symbol, count and atomic number, f' and f'', and f0 at
// sin(theta)/lambda = 0, 0.1, ... 5.9 (every other entry of its f table).
void xray_types(const Crystal& c, std::ostream& listing) {
  static const rec::Layout kHead(
      R"(( /, /, " Scattering factor tables: Int.", " Tables for Crystallography, Vol. C, 219 - 222, 500 - 503" ))");
  static const rec::Layout kType(
      R"~(( /, 1X, A4, ":", I3, " atoms with atomic number", I3, /, /, " f':", F8.4, 5X, "f'':", F8.4, /, /, " f : (sin(theta)/lambda = 0., 0.1, 0.2, ... 5.9)", /, /, 1(10F7.3) ))~");
  listing << kHead();
  for (const AtomType& t : c.types) {
    std::vector<rec::Value> v{std::string_view(t.symbol), std::lround(t.cellcount),
                              static_cast<long long>(t.zat), t.fprime, t.fdprime};
    for (std::size_t k = 0; k < t.ftab.size(); k += 2) v.emplace_back(t.ftab[k]);
    listing << kType.write(v);
  }
}

// Per neutron type: its symbol, count, atomic number and coherent length.
void neutron_types(const Crystal& c, std::ostream& listing) {
  static const rec::Layout k(
      R"(( /, 1X, A4, ":", F5.2, " atoms with atomic number", I3, ", coherent scattering length:", F8.4 ))");
  for (const AtomType& t : c.types) listing << k(t.symbol, t.cellcount, t.zat, t.fprime);
}

// Per atom: its type, occupancy and position, beta-ij and u-ij.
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

// The X-ray density and mu of the tables, the sphere's limit of mu R, and
// mu of the dispersion terms.
void xray_absorption(const CrystalReport& r, std::ostream& listing) {
  static const rec::Layout kDensity(
      R"(( /, /, " Density                                               :", F10.3, " g/cm -3", /, " Linear absorption coefficient (I.T., 1962, III, 157ff):", F10.3, " cm -1" ))");
  listing << kDensity(r.primary.density, r.mu_tables);
  if (r.mur_tables > kMaxSphereMuR) {
    static const rec::Layout k1(R"(( /, /, " mue*radius is greater than 31.5," ))");
    static const rec::Layout k2(R"(( " the absorption factor cannot be calculated" ))");
    static const rec::Layout k3(R"(( " the absorption factor is set to 1.", /, / ))");
    listing << k1() << k2() << k3();
  }
  if (r.dispersion) {
    static const rec::Layout k(
        R"(( " Linear absorption coefficient (dispersion correction) :", F10.3, " cm -1", /, / ))");
    listing << k(r.primary.mu);
  }
}

}  // namespace

void write_crystal_report(const CrystalReport& r, const Crystal& c, const Lattice& lat,
                          std::ostream& listing) {
  if (r.provisional) warning_box(listing);
  lattice_record(lat, listing);
  if (r.neutrons) {
    neutron_types(c, listing);
  } else {
    xray_types(c, listing);
  }
  static const rec::Layout kF000(R"(( /, " F000:", F8.2 ))");
  listing << kF000(r.primary.f000);
  atom_records(c, lat, listing);
  write_notes(r.absorption, listing);
  if (r.neutrons) {
    static const rec::Layout k(R"(( /, /, " Density   :", F10.3, " g/cm -3", / ))");
    listing << k(r.primary.density);
    return;
  }
  xray_absorption(r, listing);
}

}  // namespace korva
