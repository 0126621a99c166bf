// A deck from a structure file: korva-deck's own command line (so that its
// checks and messages are the tool's) and conversion, the deck read back by
// korva's reader.
#include <cstdio>
#include <string>
#include <vector>

#include "korva/cif.hpp"

#ifdef KORVA_API_CIF
#include "cifdeck/cifdeck.hpp"
#endif

namespace korva::api {

#ifdef KORVA_API_CIF

namespace {

std::string number(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// korva-deck's command line for the call.
std::vector<std::string> arguments(const std::string& path, const std::array<int, 3>& hkl,
                                   const std::string& radiation, const CifOptions& o) {
  std::vector<std::string> a = {"korva-deck", path, "--hkl", std::to_string(hkl[0]),
                                std::to_string(hkl[1]), std::to_string(hkl[2]),
                                "--radiation", radiation};
  const auto option = [&a](const char* name, std::initializer_list<std::string> values) {
    a.emplace_back(name);
    a.insert(a.end(), values);
  };
  if (!o.block.empty()) option("--data", {o.block});
  if (o.wavelength != 0) option("--wavelength", {number(o.wavelength)});
  option("--dlam", {number(o.dlam)});
  if (radiation == "synchrotron") option("--beam", {std::to_string(o.beam)});
  if (o.monochromator) {
    const auto& m = *o.monochromator;
    option("--mono", {number(m[0]), number(m[1]), number(m[2]), number(m[3]), number(m[4])});
  }
  if (o.lines) {
    const auto& l = *o.lines;
    option("--lines", {number(l[0]), number(l[1]), number(l[2]), number(l[3]), number(l[4]),
                       number(l[5])});
  }
  option("--divergence", {number(o.divergence[0]), number(o.divergence[1])});
  option("--radius", {number(o.radius)});
  option("--block", {number(o.block_radius)});
  option("--mosaic", {number(o.mosaic)});
  option("--psi", {number(o.psi[0]), number(o.psi[1])});
  option("--steps", {number(o.steps)});
  option("--nnn", {std::to_string(o.nnn)});
  if (o.threshold) option("--threshold", {number(*o.threshold)});
  option("--plotmax", {number(o.plot_max)});
  option("--primary-psi", {number(o.primary_psi[0]), number(o.primary_psi[1])});
  if (!o.diagram_file.empty()) option("--ps", {o.diagram_file});
  if (!o.title.empty()) option("--title", {o.title});
  if (o.origin != 0) option("--origin", {std::to_string(o.origin)});
  if (!o.space_group.empty()) option("--spacegroup", {o.space_group});
  if (o.table_setting) a.emplace_back("--table-setting");
  if (o.neutral) a.emplace_back("--neutral");
  if (o.no_water) a.emplace_back("--no-water");
  return a;
}

}  // namespace

Deck deck_from_cif(const std::string& path, const std::array<int, 3>& hkl,
                   const std::string& radiation, const CifOptions& options) {
  const std::vector<std::string> args = arguments(path, hkl, radiation, options);
  std::vector<const char*> argv;
  for (const std::string& s : args) argv.push_back(s.c_str());
  cifdeck::Deck converted;
  try {
    const cifdeck::Options opt = cifdeck::parse_args(static_cast<int>(argv.size()), argv.data());
    converted = cifdeck::make_deck_from_file(opt);
  } catch (const cifdeck::UsageError& e) {
    throw RunError(e.what(), 2);
  } catch (const cifdeck::Error& e) {
    throw RunError(e.what());
  }
  Deck d = read_deck_text(cifdeck::format_deck(converted));
  d.notes = converted.notes;
  return d;
}

#else

Deck deck_from_cif(const std::string&, const std::array<int, 3>&, const std::string&,
                   const CifOptions&) {
  throw RunError("korva was built without korva-deck (gemmi): no deck from a structure file");
}

#endif

}  // namespace korva::api
