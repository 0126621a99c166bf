#include "run/command_line.hpp"

#include <CLI/CLI.hpp>

#include <ostream>

#include "core/version.hpp"

namespace korva {

namespace {

constexpr const char* kUsage = "usage: korva [-h] [--version] [--results FILE] [--events-csv FILE] [--report FILE] [DECK]";

// The deck in brief, the outputs and the exit statuses, after the options.
constexpr const char* kFooter = R"(
The deck, one line after the other (README.md and korva(1) in full):
   1  title                          7  space group, atom lines, atom types
   2  name of the PostScript diagram    (231 and above: symmetry lines follow)
   3  a b c alpha beta gamma         8  per atom type: symbol, f', f'', 0/1
   4  radiation: Cu, Mo, Ag, "1 ",   9  per atom: type, occupancy, x y z,
      "2 ", "3 " or six numbers         six beta-ij or u-ij
   5  divergences, crystal radius,  10  primary h k l, F, phase,
      block radius, mosaic spread       psi interval of the measured primary
   6  psi start, end, steps per     11  optional: the UB matrix
      degree, nnn, listing          12  after 11: the measured-data file
      threshold, diagram maximum

Outputs: the listing on standard output, the diagram under the name of
line 2, the profile file with the ending .cal; --results and --events-csv
add a JSON document and a CSV table of the events, --report an HTML page
that shows the scan and its events in a browser. The names on lines 2 and
12 are taken in the current folder, wherever the deck is.

Exit status: 0 complete run, 1 failed run (the reason on standard error),
2 bad command line.)";

}  // namespace

std::optional<int> parse_command_line(int argc, const char* const* argv, CommandLine& cl,
                                      std::ostream& out, std::ostream& err) {
  CLI::App app(
      "korva: multiple-diffraction events and the psi-scan profile of one primary reflection",
      "korva");
  app.set_version_flag("--version", "korva " + std::string(kVersion));
  app.add_option("DECK", cl.deck, "the input deck (standard input when none or -)")
      ->type_name("FILE");
  app.add_option("--results", cl.results.json, "write the results as a JSON document to FILE")
      ->type_name("FILE");
  app.add_option("--events-csv", cl.results.events_csv,
                 "write the listed events as a CSV table to FILE")
      ->type_name("FILE");
  app.add_option("--report", cl.results.report,
                 "write an interactive report of the run (one HTML file) to FILE")
      ->type_name("FILE");
  app.footer(kFooter);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return 0;
  } catch (const CLI::CallForVersion& e) {
    out << e.what() << "\n";
    return 0;
  } catch (const CLI::ParseError& e) {
    err << "korva: " << e.what() << "\n" << kUsage << "\n";
    return kUsageStatus;
  }
  if (cl.deck == "-") cl.deck.clear();
  return std::nullopt;
}

}  // namespace korva
