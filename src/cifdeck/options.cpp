// The command line of korva-deck, read with CLI11.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "cifdeck/cifdeck.hpp"
#include "core/tube_lines.hpp"
#include "core/version.hpp"

namespace korva::cifdeck {

namespace {

// korva's file names have 72 characters at the most.
constexpr size_t kNameLength = 72;
// The largest magnitude of a whole-number value.
constexpr long kLargestInteger = 100000;

constexpr const char* kUsage =
    "usage: korva-deck STRUCTURE --hkl H K L --radiation RAD [options] > DECK";

// The value of a number's text: all of it read, finite.
std::optional<double> number_of(const std::string& text) {
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(v)) return std::nullopt;
  return v;
}

// The value of a whole number's text (decimal): all of it read, within the bounds.
std::optional<long> whole_of(const std::string& text) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || v < -kLargestInteger || v > kLargestInteger)
    return std::nullopt;
  return v;
}

// The text of v that CLI11's conversion (strtold, then double) reads back as
// v itself: hexadecimal, so the number is never rounded twice.
std::string exact(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%a", v);
  return text;
}

// A validator of an option's values: `take` gives the text for CLI11 to
// convert, or none to refuse the value, said as "--option: 'VALUE' what".
CLI::Validator rule(std::function<std::optional<std::string>(const std::string&)> take,
                    std::string what) {
  return CLI::Validator(
      [take, what](std::string& text) {
        const std::optional<std::string> taken = take(text);
        if (!taken) return "'" + text + "' " + what;
        text = *taken;
        return std::string();
      },
      "");
}

const CLI::Validator kNumber = rule(
    [](const std::string& t) {
      const auto v = number_of(t);
      return v ? std::optional(exact(*v)) : std::nullopt;
    },
    "is not a number");
const CLI::Validator kPositive = rule(
    [](const std::string& t) {
      const auto v = number_of(t);
      return v && *v > 0 ? std::optional(exact(*v)) : std::nullopt;
    },
    "is not a positive number");
const CLI::Validator kNotNegative = rule(
    [](const std::string& t) {
      const auto v = number_of(t);
      return v && *v >= 0 ? std::optional(exact(*v)) : std::nullopt;
    },
    "is not a number of 0 or more");
// Whole numbers go to CLI11 as plain decimals: it would read 010 as octal.
const CLI::Validator kWhole = rule(
    [](const std::string& t) {
      const auto v = whole_of(t);
      return v ? std::optional(std::to_string(*v)) : std::nullopt;
    },
    "is not a whole number of at most " + std::to_string(kLargestInteger) + " in size");
const CLI::Validator kOneOrTwo = rule(
    [](const std::string& t) {
      const auto v = whole_of(t);
      return v && (*v == 1 || *v == 2) ? std::optional(std::to_string(*v)) : std::nullopt;
    },
    "is neither 1 nor 2");
const CLI::Validator kName = rule(
    [](const std::string& t) { return t.size() <= kNameLength ? std::optional(t) : std::nullopt; },
    "is longer than " + std::to_string(kNameLength) + " characters");

// The tubes of the tube table, their names joined by `separator` ("Cu, Mo, Ag").
std::string tube_names(const char* separator) {
  std::string names;
  for (const TubeLines& t : kTubes) names += (names.empty() ? "" : separator) + std::string(t.name);
  return names;
}

// The tube named exactly `name` ("Cu"), else nullptr.
const TubeLines* tube_named(const std::string& name) {
  const TubeLines* t = find_tube(name);
  return t != nullptr && t->name == name ? t : nullptr;
}

// The names of --radiation other than the tubes'.
const std::map<std::string, Radiation> kRadiations = {
    {"neutron", Radiation::kNeutron},
    {"neutrons", Radiation::kNeutron},
    {"synchrotron", Radiation::kSynchrotron},
    {"pair", Radiation::kPair},
};
const CLI::Validator kRadiation = rule(
    [](const std::string& t) {
      const bool known = kRadiations.count(t) > 0 || tube_named(t) != nullptr;
      return known ? std::optional(t) : std::nullopt;
    },
    "is none of " + tube_names(", ") + ", neutron, synchrotron, pair");

// The radiation named on the command line (checked by kRadiation).
void take_radiation(const std::string& name, Options& o) {
  if (const TubeLines* t = tube_named(name)) {
    o.radiation = Radiation::kTube;
    o.tube = std::string(t->name);
  } else {
    o.radiation = kRadiations.at(name);
  }
}

// CLI11's help with the usage line first, then what the program does.
struct Help : CLI::Formatter {
  std::string make_description(const CLI::App*) const override { return ""; }
  std::string make_usage(const CLI::App* app, std::string) const override {
    return std::string(kUsage) + "\n\n" + app->get_description() + "\n";
  }
};

constexpr const char* kDescription =
    R"(Writes a korva input deck for the crystal of a structure file on standard
output: cell, space group, atom types and atoms (u-ij), for the primary
reflection H K L. The file is a small-molecule CIF, or a macromolecular mmCIF
or PDB file (told by its content). Run it as
  korva-deck si.cif --hkl 2 2 2 --radiation Cu | korva)";

constexpr const char* kFooter =
    R"(The symmetry comes from the CIF's operator loop, else (when that cannot be
used) its Hall symbol, H-M symbol or space-group number; a PDB file's from the
symbol of its CRYST1 record. A structure in the setting of korva's table is
written with the table's group number; one in another setting keeps its cell
and indices, its operators written as explicit symmetry lines, unless they
need more than 24 lines (or --table-setting is given): then the structure is
transformed to the table's setting and the reflection's indices with it. Ions are taken only when the X-ray table has the ion of every
species and the cell is neutral; atoms of one element on one site add their
occupancies. Of an mmCIF or PDB file the first model is taken, every atom as
the file gives it (hydrogen atoms, alternative conformations with their own
occupancies, waters unless --no-water). A primary reflection absent by the
lattice centring, or one that cannot reflect the run's longest wavelength, is
refused. What korva-deck did is said on standard error.

Exit status: 0 for a deck written (and for --help, --version), 1 for a file
that gives no deck (a refused primary among them) or a deck that could not be
written, 2 for a wrong command line.)";

// The command line's options, each stored into `o`.
void add_options(CLI::App& app, Options& o) {
  app.description(kDescription);
  app.footer(kFooter);
  app.formatter(std::make_shared<Help>());
  app.get_formatter()->column_width(28);
  // -h and --help, and --version, win over anything else on the line: the
  // callbacks run in the order of the options, before the values are checked.
  app.set_help_flag();
  app.add_flag_callback(
      "-h,--help", [] { throw CLI::CallForHelp(); }, "this text");
  app.set_version_flag("--version", "korva-deck " + std::string(kVersion), "the version");
  // Unknown options and a second file are refused by check_extras, with
  // messages of their own.
  app.allow_extras();
  // An option given twice: the last one counts.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_option("STRUCTURE", o.cif_path, "the small-molecule CIF, mmCIF or PDB file")
      ->type_name("");

  // One option: its name, where it goes, its values in the help and what
  // they are.
  auto add = [&app](const char* name, auto& place, const char* values, const char* help) {
    return app.add_option(name, place, help)->option_text(values);
  };
  app.option_defaults()->group("Reflection and radiation (required)");
  add("--hkl", o.hkl, "H K L", "the primary reflection")->transform(kWhole);
  app.add_option_function<std::string>(
         "--radiation", [&o](const std::string& name) { take_radiation(name, o); },
         tube_names(", ") +
             ": K-alpha doublet of a laboratory tube;\n"
             "neutron: needs --wavelength, optional --dlam;\n"
             "synchrotron: monochromatised beam, needs\n"
             "--wavelength and --mono;\n"
             "pair: a free wavelength pair, needs --lines")
      ->option_text(tube_names("|") + "|neutron|synchrotron|pair")
      ->transform(kRadiation);
  add("--wavelength", o.wavelength, "L", "wavelength in angstrom")->transform(kNumber);
  add("--dlam", o.dlam, "D", "deltalambda/lambda of the neutron beam (0.01)")->transform(kNumber);
  add("--mono", o.mono, "A H K L F",
      "monochromator crystal: lattice constant, reflection,\n"
      "structure-factor amplitude")
      ->transform(kNumber);
  add("--beam", o.beam, "1|2", "synchrotron form 1 (polarisation +1) or 2 (-1) (1)")
      ->transform(kOneOrTwo);
  add("--lines", o.lines, "L1 D1 W1 L2 D2 W2",
      "wavelengths, deltalambda/lambda, weights of the pair")
      ->transform(kNumber);

  app.option_defaults()->group("Scan and crystal (defaults in parentheses)");
  add("--psi", o.psi, "START END", "psi scan in degrees (-180 180)")->transform(kNumber);
  add("--steps", o.steps, "N", "steps per degree (20)")->transform(kNumber);
  add("--nnn", o.nnn, "N", "phase-shift interval factor, 0: no interference (1)")
      ->transform(kWhole);
  add("--threshold", o.threshold, "T",
      "threshold of the event listing (chosen by korva's\n"
      "own event search: at most 300 events per pass)")
      ->transform(kPositive);
  add("--plotmax", o.plotmax, "M", "upper end of the diagram's intensity axes (0: automatic)")
      ->transform(kNumber);
  add("--divergence", o.divergence, "PAR NORM", "beam divergences in degrees (0.02 0.02)")
      ->transform(kNotNegative);
  add("--radius", o.radius, "R", "crystal radius in micrometres (150)")->transform(kPositive);
  add("--block", o.block_radius, "RB", "mosaic-block radius in micrometres (5)")
      ->transform(kPositive);
  add("--mosaic", o.mosaic, "ETA", "mosaic spread in degrees (0.003)")->transform(kPositive);
  add("--primary-psi", o.primary_psi, "A E",
      "psi interval of the measured primary intensity (-5 5)")
      ->transform(kNumber);

  app.option_defaults()->group("Structure");
  add("--data", o.block, "NAME", "the CIF's data block (the first one with atom sites)");
  add("--spacegroup", o.spacegroup, "SYMBOL",
      "H-M symbol ('P 1 21/n 1', 'F d d d :1') or number\n"
      "in place of the file's symmetry");
  add("--origin", o.origin, "1|2", "origin choice of a symbol that does not name it (2)")
      ->transform(kOneOrTwo);
  app.add_flag("--table-setting", o.table_setting,
               "the setting of korva's table even where the CIF's\n"
               "operators fit explicit symmetry lines");
  app.add_flag("--neutral", o.neutral, "neutral atoms even when the CIF gives oxidation numbers");
  app.add_flag("--no-water", o.no_water, "an mmCIF or PDB model's waters left out (kept)");

  app.option_defaults()->group("Output");
  add("--ps", o.psfile, "FILE",
      "name of the PostScript diagram (the file's name with\n"
      "the radiation: si-cu.ps, si-neutron.ps)")
      ->transform(kName);
  add("--title", o.title, "TEXT",
      "title line (made from the file, block, reflection and\n"
      "radiation, with the setting of explicit symmetry lines)");
}

// Refuses what CLI11 left over: an unknown option, or a second file.
void check_extras(const CLI::App& app, const Options& o) {
  const std::vector<std::string> extras = app.remaining();
  if (extras.empty()) return;
  const std::string& arg = extras.front();
  if (arg.size() > 1 && arg[0] == '-') throw UsageError("unknown option '" + arg + "'");
  throw UsageError("more than one structure file given: '" + o.cif_path + "' and '" + arg + "'");
}

// Throws when the command line lacks what a deck needs or its values do not
// go together.
void check_complete(const Options& o) {
  if (o.cif_path.empty()) throw UsageError("no structure file given");
  if (!o.hkl_given) throw UsageError("no primary reflection given: --hkl H K L");
  if (o.hkl == std::array<int, 3>{0, 0, 0}) throw UsageError("--hkl 0 0 0 is no reflection");
  if (!o.radiation_given)
    throw UsageError("no radiation given: --radiation " + tube_names(", ") +
                     ", neutron, synchrotron or pair");
  const bool needs_wavelength =
      o.radiation == Radiation::kNeutron || o.radiation == Radiation::kSynchrotron;
  if (needs_wavelength && !(o.wavelength > 0))
    throw UsageError("--radiation needs --wavelength L (angstrom)");
  if (o.radiation == Radiation::kSynchrotron && !o.mono_given)
    throw UsageError("--radiation synchrotron needs --mono A H K L F");
  if (o.radiation == Radiation::kPair && !o.lines_given)
    throw UsageError("--radiation pair needs --lines L1 D1 W1 L2 D2 W2");
  if (o.radiation == Radiation::kPair && !(o.lines[0] > 0 && o.lines[3] > 0))
    throw UsageError("--lines: the wavelengths must be positive");
}

}  // namespace

std::string usage_text() {
  Options o;
  CLI::App app("", "korva-deck");
  add_options(app, o);
  return app.help();
}

std::string usage_line() { return std::string(kUsage) + " (see --help)"; }

Options parse_args(int argc, const char* const* argv) {
  Options o;
  CLI::App app("", "korva-deck");
  add_options(app, o);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    o.help = true;
    return o;
  } catch (const CLI::CallForVersion&) {
    o.version = true;
    return o;
  } catch (const CLI::ArgumentMismatch& e) {
    // CLI11's "--hkl: 3 required INT missing" said as "--hkl needs H K L".
    const std::string what = e.what();
    const std::string name = what.substr(0, what.find(':'));
    if (const CLI::Option* opt = app.get_option_no_throw(name))
      throw UsageError(name + " needs " + opt->get_option_text());
    throw UsageError(what);
  } catch (const CLI::ParseError& e) {
    throw UsageError(e.what());
  }
  check_extras(app, o);
  o.hkl_given = app.count("--hkl") > 0;
  o.radiation_given = app.count("--radiation") > 0;
  o.mono_given = app.count("--mono") > 0;
  o.lines_given = app.count("--lines") > 0;
  check_complete(o);
  return o;
}

}  // namespace korva::cifdeck
