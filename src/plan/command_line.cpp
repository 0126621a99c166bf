/*
 * Turns the arguments of korva-plan into a PlanCommand, or into an exit status when there is
 * nothing to run. CLI11 splits the words into options; ranges and thresholds arrive as plain
 * strings and are parsed here after it, because their syntax and defaults are the program's own.
 * The helpers return a reason, "" for success, and parse_plan_command carries the first one found
 * in `problem` to refuse_command. results_key and read_hkl_file serve the later steps of a run:
 * the text that identifies its results, and the reflections of a list.
 */
#include "plan/command_line.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <istream>
#include <ostream>
#include <sstream>

#include "core/edit_distance.hpp"
#include "core/fd_stream.hpp"
#include "core/quoted_text.hpp"
#include "core/record.hpp"
#include "core/version.hpp"
#include "plan/planning_run.hpp"

namespace korva::plan {

namespace {

constexpr int kNumberDigits = 10;  // of a number said back in a message

constexpr const char* kUsage =
    "usage: korva-plan map DECK (--energy E1:E2[:STEPS] | --wavelength L1:L2[:STEPS]) [options]\n"
    "       korva-plan windows DECK (--hkl-file FILE | --dmin D) [options]\n"
    "       korva-plan -h | --version";

constexpr const char* kFooter = R"(
The deck is a korva deck: its crystal, beam, radiation and primary reflection
(line 10) are taken as korva takes them, with its measured-data file when it
names one (for the incident intensity); no diagram and no profile file are
written. --radiation replaces its line 4 (e.g. "Mo" or "1  0.9  5.4309 1 1 1
60.04").

Outputs: the listing on standard output; --results a JSON document, --csv a
CSV table and --report an HTML page, written for a complete run only.

Exit status: 0 complete run, 1 failed run (the reason on standard error),
2 bad command line.)";

// A number of the command line, whole.
bool parse_number(const std::string& s, double& v) {
  std::istringstream in(s);
  in >> v;
  // fail() has to be asked before peek(), which sets the fail bit itself on a stream already at
  // its end. Anything left after the number refuses the string: "1e3" is 1000, "5x" and "5 " are
  // refused.
  return !in.fail() && in.peek() == EOF && std::isfinite(v);
}

// A number of the command line as it would be written there.
std::string number_text(double v) {
  std::ostringstream out;
  out.precision(kNumberDigits);
  out << v;
  return out.str();
}

// FROM:TO[:STEPS].
std::string parse_range(const std::string& s, double& from, double& to, int* steps) {
  // Returns "" on success, else the reason. In "8:12:50" the colons are at 1 and 4, so the second
  // number is the two characters from 2 on, "12". Without a second colon *steps keeps the value it
  // came with. A null steps means that the range takes no third part.
  const std::size_t a = s.find(':');
  if (a == std::string::npos) return "a range FROM:TO" + std::string(steps ? "[:STEPS]" : "") + " is expected";
  const std::size_t b = s.find(':', a + 1);
  if (!parse_number(s.substr(0, a), from) ||
      !parse_number(s.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1), to)) {
    return "\"" + s + "\" is not FROM:TO with two numbers";
  }
  if (b != std::string::npos) {
    double n = 0;
    // The bounds are tested on the double, so the cast to int below cannot overflow. "1e3" passes
    // as 1000 steps, "2.5" does not.
    if (steps == nullptr || !parse_number(s.substr(b + 1), n) || n != std::floor(n) ||
        n < kMinMapSteps || n > kMaxMapSteps) {
      return "\"" + s + "\": STEPS is a whole number from " + std::to_string(kMinMapSteps) +
             " to " + std::to_string(kMaxMapSteps);
    }
    *steps = static_cast<int>(n);
  }
  return "";
}

constexpr std::array<const char*, 2> kModes = {"map", "windows"};
constexpr std::size_t kCloseEdits = 2;  // a mistyped mode at most this many edits away

// What is wrong with the mode: the first word of the command line that is not
// an option is where it belongs. When that word is no mode, the reason, with
// the nearest mode when the word is close to it (a slip of typing, or the
// start of its name or more); "" when it is a mode or there is no word.
std::string mode_mistake(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (!word.empty() && word[0] == '-') continue;
    const char* nearest = nullptr;
    // npos is the largest size_t, so the first candidate is nearer than this start value.
    std::size_t least = std::string::npos;
    for (const char* mode : kModes) {
      const std::string name = mode;
      if (word == name) return "";
      // A prefix counts however many letters are missing: "win" is four edits from "windows",
      // beyond kCloseEdits, and still suggests it.
      const bool prefix = !word.empty() && (name.starts_with(word) || word.starts_with(name));
      const std::size_t d = edit_distance(word, name);
      // With the strict comparison, the mode listed first in kModes wins a tie.
      if ((prefix || d <= kCloseEdits) && d < least) {
        nearest = mode;
        least = d;
      }
    }
    const std::string what = "unknown mode \"" + word + "\"";
    return nearest ? what + ": did you mean " + nearest + "?"
                   : what + ": the modes are map and windows";
  }
  return "";
}

// A count rate or a percentage.
std::string parse_threshold(std::string s, float& value, bool& percent) {
  // The sign is taken off before the number is read: "5%" gives 5 with percent set, and a lone "%"
  // leaves an empty string, which parse_number refuses.
  percent = !s.empty() && s.back() == '%';
  if (percent) s.pop_back();
  double v = 0;
  if (!parse_number(s, v) || v < 0) return "the threshold is a count rate (cps) or a percentage (5%) of 0 or more";
  value = static_cast<float>(v);
  return "";
}

}  // namespace

std::optional<int> parse_plan_command(int argc, const char* const* argv, PlanCommand& cmd,
                                      std::ostream& out, std::ostream& err) {
  CLI::App app("korva-plan: planning psi scans with korva's event search and intensity model",
               "korva-plan");
  app.set_version_flag("--version", "korva-plan " + std::string(kVersion));
  // Exactly one mode has to be given; with none or two, CLI11 throws a ParseError.
  app.require_subcommand(1);
  app.footer(kFooter);
  // CLI11 writes the options through references to these locals, so they have to stay alive until
  // app.parse has returned.
  std::string energy, wavelength, psi, threshold;
  std::vector<double> at;
  std::vector<int> hkl;
  MapCommand map_cmd;
  WindowsCommand windows_cmd;
  CLI::App* map = app.add_subcommand(
      "map", "every event curve psi(energy) of the deck's primary over a band of energies or "
             "wavelengths, with the events' peak estimates, and their crossings of given energies");
  CLI::App* windows = app.add_subcommand(
      "windows", "for each reflection of a list, the psi windows over the turn where no event's "
                 "peak estimate reaches the threshold within the width");
  // Both modes bind these options to the same variables, which is unambiguous since only one mode
  // can be parsed. The threshold stays text here because its default depends on the mode.
  for (CLI::App* sub : {map, windows}) {
    sub->add_option("DECK", cmd.deck, "the korva deck of the crystal and beam")
        ->required()
        ->type_name("FILE");
    sub->add_option("--radiation", cmd.radiation, "deck line 4 in place of the deck's")
        ->type_name("LINE");
    sub->add_option("--results", cmd.results, "write the results as a JSON document to FILE")
        ->type_name("FILE");
    sub->add_option("--csv", cmd.csv, "write the results as a CSV table to FILE")
        ->type_name("FILE");
    sub->add_option("--report", cmd.report, "write an interactive report (one HTML file) to FILE")
        ->type_name("FILE");
    sub->add_option("--checkpoint", cmd.checkpoint,
                    "keep the finished items in FILE, and resume from it: a run killed "
                    "before its end takes up again where it stopped (removed at the end)")
        ->type_name("FILE");
    sub->add_option("--threshold", threshold,
                    sub == map ? "the least |peak estimate| drawn: cps, or T% of the primary's "
                                 "intensity (default 0: every event with intensity)"
                               : "the least |peak estimate| that blocks: cps, or T% of the "
                                 "primary's intensity (default 1%)")
        ->type_name("T");
  }
  CLI::Option* by_energy =
      map->add_option("--energy", energy,
                      "the band in keV (meV for a neutron deck), STEPS steps (1 or more, "
                      "default 100)")
          ->type_name("E1:E2[:STEPS]");
  CLI::Option* by_wavelength =
      map->add_option("--wavelength", wavelength,
                      "the band in angstrom, STEPS steps (1 or more, default 100)")
          ->type_name("L1:L2[:STEPS]");
  // Giving both is a ParseError, so at most one of the two strings is filled after parsing.
  by_energy->excludes(by_wavelength);
  map->add_option("--psi", psi,
                  "the psi range shown, at most a turn (default the whole turn as the deck "
                  "folds its positions)")
      ->type_name("A:B");
  map->add_option("--at", at, "list the crossings of the curves at this energy of the band "
                              "(keV, meV for neutrons; angstrom with --wavelength); may be "
                              "repeated")
      ->type_name("E");
  map->add_option("--max-points", map_cmd.map.max_points,
                  "the most curve points the document and the page keep, the strongest curves "
                  "first (default " + std::to_string(kMapPoints) + "; 0: every curve; the CSV "
                  "table has every point)")
      ->type_name("N");
  map->add_option("--hkl", hkl, "the primary reflection in place of the deck's")
      ->expected(3)
      ->type_name("H K L");
  CLI::Option* file = windows
                           ->add_option("--hkl-file", windows_cmd.hkl_file,
                                        "the reflections, one \"h k l\" per line")
                           ->type_name("FILE");
  CLI::Option* dmin = windows->add_option(
      "--dmin", windows_cmd.dmin,
      "every reflection to the spacing D (angstrom), one of each set equivalent in the Laue group")
      ->type_name("D");
  file->excludes(dmin);
  windows->add_option("--width", windows_cmd.windows.width,
                      "degrees on either side of an event that it blocks (default 0.5)")
      ->type_name("W");

  // Once this holds a reason, the later checks leave it alone, so the user is told the first
  // mistake found.
  std::string problem;
  try {
    app.parse(argc, argv);
    if (map->parsed()) {
      MapRequest& m = map_cmd.map;
      if (energy.empty() && wavelength.empty()) {
        problem = "map: --energy or --wavelength is required";
      } else {
        m.energy = !energy.empty();
        // m.energy records which of the two options was given, and with it the unit of from and
        // to.
        problem = parse_range(m.energy ? energy : wavelength, m.from, m.to, &m.steps);
        if (problem.empty() && !(m.from > 0 && m.to > 0)) problem = "the band's ends must be positive";
        // A crossing is of the map's curves: within the band, either way round.
        const double low = std::min(m.from, m.to), high = std::max(m.from, m.to);
        for (double v : at) {
          // Written as a negation so that a NaN, for which each comparison is false, is refused as
          // well. low and high allow a band given downwards: for 12:8, a crossing at 10 is inside.
          if (problem.empty() && !(low <= v && v <= high)) {
            problem = "--at " + number_text(v) + " is outside the band, " + number_text(low) +
                      " to " + number_text(high) + (m.energy ? " keV" : " angstrom");
          }
        }
        m.at = at;
      }
      if (problem.empty() && !psi.empty()) {
        double a = 0, b = 0;
        problem = parse_range(psi, a, b, nullptr);
        // Exactly one turn is allowed, so -90:270 passes and 0:361 does not. Unlike the band, the
        // psi range has to run upwards.
        if (problem.empty() && !(a < b && b - a <= 360)) {
          problem = "--psi A:B needs A < B, at most a turn (360 degrees) apart";
        }
        // Set only when --psi was given; otherwise the request keeps its defaults.
        m.whole_turn = false;
        m.psi_from = static_cast<float>(a);
        m.psi_to = static_cast<float>(b);
      }
      if (problem.empty()) {
        // Without --threshold a map takes 0 as a count rate, not as a percentage.
        problem = parse_threshold(threshold.empty() ? "0" : threshold, m.threshold, m.percent);
      }
      if (!hkl.empty()) {
        map_cmd.hkl = std::array<int, 3>{hkl[0], hkl[1], hkl[2]};
        if (hkl == std::vector<int>{0, 0, 0} && problem.empty()) problem = "--hkl 0 0 0 is no reflection";
      }
      // Stored even when a problem was found, so a caller may use cmd only after std::nullopt was
      // returned. map_cmd is moved from and not read again.
      cmd.request = std::move(map_cmd);
    } else {
      WindowsRequest& w = windows_cmd.windows;
      // dmin starts at 0, so a missing --dmin and one of 0 or less are refused alike unless a list
      // is named.
      if (windows_cmd.hkl_file.empty() && !(windows_cmd.dmin > 0)) {
        problem = "windows: --hkl-file or a positive --dmin is required";
      } else if (!(w.width >= 0 && w.width <= 180)) {
        problem = "--width is from 0 to 180 degrees";
      } else {
        // The default here is a percentage, so percent comes out true when the option is missing.
        problem = parse_threshold(threshold.empty() ? "1%" : threshold, w.threshold, w.percent);
      }
      cmd.request = std::move(windows_cmd);
    }
  } catch (const CLI::CallForHelp&) {
    // The program's help, or its mode's, with its usage line from the program's name on.
    out << app.help();
    // In CLI11 the help and version requests are ParseErrors too; their handlers have to come
    // before the general one, or both would end as a wrong command line.
    return 0;
  } catch (const CLI::CallForVersion& e) {
    out << e.what() << "\n";
    return 0;
  } catch (const CLI::ParseError& e) {
    problem = e.what();
    // Only when no mode was recognised can a mistyped mode be the cause, and then its message
    // replaces CLI11's. After a recognised mode the error concerns its options and stands as it
    // is.
    if (!map->parsed() && !windows->parsed()) {
      const std::string mode = mode_mistake(argc, argv);
      if (!mode.empty()) problem = mode;
    }
  }
  if (problem.empty()) return std::nullopt;
  return refuse_command(err, problem);
}

int refuse_command(std::ostream& err, const std::string& reason) {
  err << "korva-plan: " << reason << "\n" << kUsage << "\n";
  return kUsageStatus;
}

std::string results_key(const PlanCommand& cmd) {
  std::ostringstream k;
  // 17 significant digits tell any two different doubles apart, so the smallest change of a band's
  // end changes the key.
  k.precision(17);
  k << "radiation " << cmd.radiation << "\n";
  const auto map = [&k](const MapCommand& c) {
    const MapRequest& m = c.map;
    // This text goes into the checkpoint's fingerprint: a change of wording or order here makes
    // existing checkpoints count as another run's.
    k << "map " << (m.energy ? "energy " : "wavelength ") << m.from << " " << m.to << " "
      << m.steps << " psi " << (m.whole_turn ? "turn" : "") << m.psi_from << " " << m.psi_to
      << " threshold " << m.threshold << (m.percent ? "%" : "") << " at";
    for (double v : m.at) k << " " << v;
    if (c.hkl) k << " hkl " << (*c.hkl)[0] << " " << (*c.hkl)[1] << " " << (*c.hkl)[2];
  };
  const auto windows = [&k](const WindowsCommand& c) {
    // Of the list only its presence is written, as 1 or 0, so the same list under another name
    // gives the same key.
    const WindowsRequest& w = c.windows;
    k << "windows dmin " << c.dmin << " file " << !c.hkl_file.empty() << " threshold "
      << w.threshold << (w.percent ? "%" : "") << " width " << w.width;
  };
  // ForMode needs a callable for each alternative, so a mode added to PlanRequest does not compile
  // until it is given its key here.
  std::visit(ForMode{map, windows}, cmd.request);
  return k.str();
}

std::vector<std::array<int, 3>> read_hkl_file(std::istream& in, const std::string& name) {
  std::vector<std::array<int, 3>> out;
  std::string text;
  const auto fail = [&](int n, const std::string& what) {
    throw Failure(Phase::kDeck, {}, "\"" + name + "\" line " + std::to_string(n) + ": " + what);
  };
  for (int n = 1;; ++n) {
    // One line, held to at most kMaxRecord characters.
    text.clear();
    bool ended = false;
    // Reading by character stops an overlong line at the limit, before the whole of it is in
    // memory. A line of exactly kMaxRecord characters passes; one more fails.
    for (int c; (c = in.get()) != EOF;) {
      if (c == '\n') {
        ended = true;
        break;
      }
      if (text.size() == rec::kMaxRecord) {
        fail(n, quoted_text(text) + ": longer than " + std::to_string(rec::kMaxRecord) +
                    " characters");
      }
      text += static_cast<char>(c);
    }
    // On a read error the partial line is dropped and the loop left; the error is reported below,
    // before the test for an empty list, which would otherwise blame the file's contents.
    if (in.bad()) break;
    // After a final newline this pass finds nothing and stops. A last line without a newline still
    // has text and is parsed; the next pass then stops here.
    if (!ended && text.empty()) break;
    // The carriage return counts as blank, so an empty line of a file with CRLF line ends is
    // skipped too.
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos || text[first] == '#') continue;
    std::istringstream fields(text);
    std::array<int, 3> h{};
    std::string rest;
    // A fourth word is accepted only as the start of a comment: "1 1 1 # strong" passes, "1 1 1 2"
    // fails. "1.5 0 0" fails as well, since the first number ends at the point and ".5" is no
    // whole number.
    if (!(fields >> h[0] >> h[1] >> h[2]) || (fields >> rest && rest[0] != '#')) {
      fail(n, quoted_text(text) + ": three whole numbers h k l expected");
    }
    out.push_back(h);
  }
  if (in.bad()) {
    throw Failure(Phase::kDeck, {},
                  "\"" + name + "\" could not be read: " + stream_error_text(in.rdbuf()));
  }
  // Carries the status of a wrong command line, whereas a malformed line above is thrown as a
  // plain Failure.
  if (out.empty()) throw command_line_failure("no reflections in \"" + name + "\"");
  return out;
}

}  // namespace korva::plan
