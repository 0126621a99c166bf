// Bad decks and hostile input, run through the real binary in a fresh
// folder each. A bad deck must end with its exact message as the last
// record of the listing, the exit status 1, and on standard error (after
// the warnings of its lines, if any) the failure's line and the line that
// names the deck line at fault; the listing so far stays, and no diagram and
// no temporary are left. Hostile input must end normally (status 0 or 1),
// never with a crash or a signal, and with nothing on standard error but
// warnings and those lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/base_deck.hpp"
#include "support/run_binary.hpp"
#include "support/stamps.hpp"
#include "support/text_files.hpp"

namespace fs = std::filesystem;

namespace {

using korva_test::base_deck;
using korva_test::joined;
using korva_test::kBaseDeck;
using korva_test::mask_listing;
using korva_test::slurp;

struct RunResult {
  std::unique_ptr<korva_test::WorkFolder> folder;
  fs::path work;
  int status = -1;
  std::string listing;
  std::string stderr_text;
};

// Runs the binary on `deck` in a fresh folder holding `files` (name ->
// content; a name ending in '/' is made a folder).
RunResult run(const std::string& name, const std::string& deck,
              const std::map<std::string, std::string>& files = {}) {
  RunResult r;
  r.folder = std::make_unique<korva_test::WorkFolder>("bad-" + name);
  r.work = r.folder->dir;
  for (const auto& [file, content] : files) r.folder->put(file, content);
  r.folder->put("deck", deck);
  const korva_test::Outcome o = korva_test::run_binary({.folder = r.work});
  r.status = o.status;
  r.listing = o.output;
  r.stderr_text = o.errors;
  return r;
}

// Standard error of a failed run: warnings, the failure's line, and after
// it the line that names the deck line (required for a deck mistake).
bool failure_lines(const std::string& text, bool hinted) {
  const std::vector<std::string> lines = korva_test::lines_of(text);
  if (text.empty() || text.back() != '\n') return false;
  std::size_t n = 0;
  while (n < lines.size() && lines[n].rfind("korva: warning: ", 0) == 0) ++n;
  if (n >= lines.size() || lines[n].rfind("korva: the run failed: ", 0) != 0) return false;
  const bool hint = n + 1 < lines.size() && lines[n + 1].rfind("korva: deck line ", 0) == 0;
  return lines.size() == n + 1 + (hint ? 1 : 0) && (hint || !hinted);
}

// The files of the work folder other than those of the harness.
std::vector<std::string> left_in(const fs::path& work) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(work)) {
    const std::string n = entry.path().filename().string();
    if (n != "deck" && n != "listing.out" && n != "stderr.out") names.push_back(n);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The base deck with deck line `n` (1..10 as numbered on the deck, 11 the
// first line of the matrix) replaced by `text`.
std::string with_line(int n, const std::string& text) { return base_deck({{n, text}}); }

// The base deck up to and including deck line `n` (it ends there).
std::string up_to(std::size_t n) { return base_deck({}, n); }

// The base deck with explicit symmetry (line 7 "231 1 1") and the given
// line 7a records.
std::string explicit_symmetry(const std::string& lines7a, bool rest = true) {
  std::string s = base_deck({{7, "231 1 1"}}, 7) + lines7a;
  if (rest) s += joined(std::vector<std::string>(kBaseDeck.begin() + 7, kBaseDeck.end()));
  return s;
}

std::string read_error(const std::string& which) {
  return "\n\nread-error in the " + which + " of the input-file\n";
}

std::string file_message(const std::string& name) {
  std::string padded = name;
  padded.resize(72, ' ');
  return "\n\n     " + padded +
         "\n there is no such file or directory, or the file is empty,\n check your input!\n";
}

struct BadDeck {
  const char* name;
  std::string deck;
  std::string message;  // the end of the listing
  std::map<std::string, std::string> files = {};
};

std::vector<BadDeck> bad_decks() {
  const std::string kIdentity = "0. 1 0 0  0. 0 1 0  0. 0 0 1\n";
  std::string ops25 = "1 25\n";
  for (int i = 0; i < 25; ++i) ops25 += kIdentity;
  const std::string kSymbols =
      " The chemical symbol: Si   does not correspond to an atom/ion name\n"
      " given in the Table 6.1.1.4 of the International Tables for Crystallography,\n"
      " Vol. C, p. 500 - 502\n";
  return {
      // Every read of the deck: an error and an end of input where the line
      // allows both (lines 1 and 2 are texts: only the end of input).
      {"line1_end", "", read_error("first line")},
      {"line2_end", up_to(1), read_error("second line")},
      {"line3_error", with_line(3, "5.4309 5.4309 x 90. 90. 90."), read_error("third line")},
      {"line3_end", up_to(2) + "5.4309 5.4309\n", read_error("third line")},
      {"line4_end", up_to(3), read_error("fourth line")},
      {"line4_synchrotron_error", with_line(4, "1  1.275  5.4309 1 x 1  59."),
       read_error("fourth line")},
      {"line4_synchrotron_short", with_line(4, "2  1.275  5.4309"), read_error("fourth line")},
      {"line4_neutron_error", with_line(4, "3 1.0 0.0.1"), read_error("fourth line")},
      {"line4_free_pair_short", with_line(4, "1.5 0.0003 1.0 1.6"), read_error("fourth line")},
      {"line4_lowercase", with_line(4, "cu"), read_error("fourth line")},
      {"line4_monochromator_cannot_reflect", with_line(4, "1  7.0  5.4309 1 1 1  59."),
       read_error("fourth line")},
      {"line5_error", with_line(5, "0.02 0.02 150. 5. 0.0x03"), read_error("fifth line")},
      {"line5_end", up_to(4) + "0.02 0.02 150.\n", read_error("fifth line")},
      {"line6_error", with_line(6, "-5. 5. 10. 1.5 1.0 0."), read_error("sixth line")},
      {"line6_end", up_to(5), read_error("sixth line")},
      {"line7_error", with_line(7, "227 1.0 1"), read_error("seventh line")},
      {"line7_end", up_to(6), read_error("seventh line")},
      {"line7a_error", explicit_symmetry("1 1\n0. 1 0 0  0. 0 1 0  0. 0 0 x\n"),
       read_error("symmetry information lines")},
      {"line7a_end", explicit_symmetry("1 2\n" + kIdentity, false),
       read_error("symmetry information lines")},
      {"line8_error", with_line(8, "Siv     0.abc     0.        0"),
       read_error("chemical symbol lines")},
      {"line8_end", up_to(7), read_error("chemical symbol lines")},
      {"line9_error", with_line(9, "1 0.0416667 0.125 0.125 0.125 0.0039 0.0039 x 0. 0. 0."),
       read_error("atom parameter lines")},
      {"line9_end", up_to(8) + "1 0.0416667 0.125\n", read_error("atom parameter lines")},
      {"line10_error", with_line(10, "2 2 2.0 0. 0. -3. 3."),
       read_error("primary reflection line")},
      {"line10_end", up_to(9), read_error("primary reflection line")},
      {"line11_error", with_line(11, "0.184132 0. zero"), read_error("ub-matrix lines")},
      // Non-finite and out-of-range numbers are read errors of their line.
      {"nan", with_line(3, "5.4309 NaN 5.4309 90. 90. 90."), read_error("third line")},
      {"infinity", with_line(5, "0.02 Inf 150. 5. 0.003"), read_error("fifth line")},
      {"beyond_float", with_line(10, "2 2 2 0. 0. -3. 1e400"),
       read_error("primary reflection line")},
      {"beyond_int", with_line(7, "227 1 3000000000"), read_error("seventh line")},
      // The scattering lookups.
      {"unknown_xray_symbol", with_line(8, "Si      0.        0.        0"), "\n" + kSymbols},
      {"unknown_neutron_symbol", base_deck({{4, "3 1.0 0.01"}, {8, "Fe3+    0.              0"}}),
       " The chemical symbol: Fe3+ does not correspond to an atom name\n"},
      // Symmetry.
      {"ns_25", explicit_symmetry(ops25),
       " The number of symmetry lines is to large\n ( ns <= 24)\n"},
      {"ns_0", explicit_symmetry("1 0\n"),
       "\n\n The number of symmetry lines must be at least 1, check your input!\n"},
      {"centric_3", explicit_symmetry("3 1\n" + kIdentity),
       "\n\n centric in the symmetry information lines must be 1 or 2, check your input!\n"},
      {"sgno_0", with_line(7, "0 1 1"),
       "\n\n The space-group number in the seventh line must be at least 1, check your "
       "input!\n"},
      // Counts, types and storage.
      {"nat_0", with_line(7, "227 0 1"),
       "\n\n The numbers of atoms and of chemical symbols in the seventh line must be positive, "
       "check your input!\n"},
      {"ntyp_negative", with_line(7, "227 1 -2"),
       "\n\n The numbers of atoms and of chemical symbols in the seventh line must be positive, "
       "check your input!\n"},
      {"nat_too_large", with_line(7, "227 2000000 1"),
       "\n\n Dynamical array allocation failed\n Number of atoms is to large\n Please contact "
       "the author of KORVA-xx!\n"},
      {"typ_out_of_range",
       with_line(9, "2 0.0416667 0.125 0.125 0.125 0.0039 0.0039 0.0039 0. 0. 0."),
       "\n\n The atom type of atom     1 is not the number of a chemical symbol line\n (1 to"
       "     1), check your input!\n"},
      {"grid_too_large", with_line(6, "-5. 5. 1e7 1 1.0 0."),
       "\n\n Dynamical array allocation failed\n Number of steps = (psie - psia)*zsw is to "
       "large\n Please reduce the number of steps in your input file!\n"},
      // The scan and the crystal.
      {"psi_out_of_tube_range", with_line(6, "-190. 5. 10. 1 1.0 0."),
       "\n Psi-range is out of -180. to 180.\n"},
      {"psi_out_of_synchrotron_range",
       base_deck({{4, "1  1.275  5.4309 1 1 1  59."}, {6, "-10. 200. 10. 1 1.0 0."}}),
       "\n Psi-range is out of 0. to 360.\n\n                        or\n\n"
       "                  -180. to 180.\n"},
      {"psie_below_psia", with_line(6, "5. -5. 10. 1 1.0 0."),
       "\n\n Psi-range: the end of the scan lies below its start, check your input!\n"},
      {"rb_zero", with_line(5, "0.02 0.02 150. 0. 0.003"),
       "\n\n The mosaic-block radius in the fifth line must be positive, check your input!\n"},
      {"rb_negative", with_line(5, "0.02 0.02 150. -5. 0.003"),
       "\n\n The mosaic-block radius in the fifth line must be positive, check your input!\n"},
      // A width, a size or a spread that cannot be is a read error of line 5.
      {"divergence_negative", with_line(5, "0.02 -0.02 150. 5. 0.003"), read_error("fifth line")},
      {"radius_zero", with_line(5, "0.02 0.02 0. 5. 0.003"), read_error("fifth line")},
      {"radius_negative", with_line(5, "0.02 0.02 -150. 5. 0.003"), read_error("fifth line")},
      {"mosaic_spread_zero", with_line(5, "0.02 0.02 150. 5. 0."), read_error("fifth line")},
      {"mosaic_spread_negative", with_line(5, "0.02 0.02 150. 5. -0.003"),
       read_error("fifth line")},
      {"degenerate_cell", with_line(3, "5.4309 5.4309 5.4309 90. 90. 0."),
       "\n\n The lattice constants in the third line of the input-file give no cell, check "
       "your input!\n"},
      {"zero_cell_edge", with_line(3, "5.4309 0. 5.4309 90. 90. 90."),
       "\n\n The lattice constants in the third line of the input-file give no cell, check "
       "your input!\n"},
      {"cell_too_large_for_wavelength", with_line(3, "504309 5.4309 5.4309 90. 90. 90."),
       "\n\n The lattice constants are too large for the wavelength: more than 500 "
       "reciprocal-lattice points along an axis, check your input!\n"},
      {"wavelength_zero", with_line(4, "0. 0.0003 1.0 0. 0.0004 0.5"),
       "\n\n The lattice constants are too large for the wavelength: more than 500 "
       "reciprocal-lattice points along an axis, check your input!\n"},
      {"zero_primary", with_line(10, "0 0 0 0. 0. -3. 3."),
       "\n\n The primary reflection 0 0 0 has no Bragg angle, check your input!\n"},
      {"primary_outside_ewald_sphere", with_line(10, "9 9 9 0. 0. -3. 3."),
       "\n\n\n The wavelength is to large\n the primary reflection is outside of the "
       "Ewald-sphere !!\n"},
      // A free pair is checked with its longer line too.
      {"second_line_outside_ewald_sphere", with_line(4, "1.5406 0.0003 1.0 3.2 0.0004 0.5"),
       "\n\n\n The wavelength is to large\n the primary reflection is outside of the "
       "Ewald-sphere !!\n"},
      {"temperature_factor_above_1",
       with_line(9, "1 0.0416667 0.125 0.125 0.125 -0.0039 -0.0039 -0.0039 0. 0. 0."),
       "\n\nTemperature factor for hkl =     2    2    2\n\n T=exp(-(b1*h*h+b2*k*k+b3*l*l+2*b4*h*k"
       "+2*b5*h*l+2*b6*k*l) =     1.048\n\n of the atom   1 is greater than 1!\n\nplease check "
       "the corresponding temperature parameters:\n  -0.00390  -0.00390  -0.00390   0.00000   "
       "0.00000   0.00000\n"},
      {"neutron_temperature_factor_above_1",
       base_deck({{4, "3 1.0 0.01"},
                  {8, "Siv     4.1491          0"},
                  {9, "1 0.0416667 0.125 0.125 0.125 -0.0039 -0.0039 -0.0039 0. 0. 0."}}),
       "\n\nTemperature factor for hkl =     2    2    2\n\n T=exp(-(b1*h*h+b2*k*k+b3*l*l+2*b4*h*k"
       "+2*b5*h*l+2*b6*k*l)\n\n of the atom   1 is greater than 1!\n\nplease check the "
       "corresponding temperature parameters:\n  -0.00390  -0.00390  -0.00390   0.00000   "
       "0.00000   0.00000\n"},
      // The orientation matrix.
      {"ub_zero_column", with_line(13, "0. 0. 0."),
       "\n\n The UB-matrix has a zero column, check the ub-matrix lines of your input!\n"},
      {"ub_maps_primary_to_zero",
       base_deck({{11, "1. 0. -1."}, {12, "0. 1. -1."}, {13, "0. 0. 0."}}),
       "\n\n The UB-matrix maps the primary reflection (or the reference direction) to zero, "
       "check the ub-matrix lines of your input!\n"},
      // Files.
      {"missing_measured_data", base_deck() + "si222.dat\n", file_message("si222.dat")},
      {"measured_data_is_a_folder", base_deck() + "data\n", file_message("data"), {{"data/", ""}}},
      {"diagram_is_a_folder", with_line(2, "plots"), file_message("plots"), {{"plots/", ""}}},
      {"diagram_in_missing_folder", with_line(2, "no-such-folder/d.ps"),
       file_message("no-such-folder/d.ps")},
      {"diagram_name_blank", with_line(2, ""), file_message("")},
      // The event table.
      {"event_601", base_deck({{4, "Mo"}, {6, "-180. 180. 10. 1 0.000001 0."}}),
       " the number of output lines is to large\n please increase drumin on the seventh input "
       "line\n"},
  };
}

void PrintTo(const BadDeck& c, std::ostream* os) { *os << c.name; }

class BadDecks : public ::testing::TestWithParam<BadDeck> {};

TEST_P(BadDecks, EndWithTheirMessageAndStatusOne) {
  const BadDeck& c = GetParam();
  const RunResult r = run(c.name, c.deck, c.files);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(failure_lines(r.stderr_text, true)) << r.stderr_text;
  ASSERT_GE(r.listing.size(), c.message.size()) << r.listing;
  EXPECT_EQ(r.listing.substr(r.listing.size() - c.message.size()), c.message) << "listing:\n"
                                                                              << r.listing;
  // The banner and the first time report were written before the failure.
  EXPECT_NE(r.listing.find("****  KORVA-99  ****"), std::string::npos);
  // Nothing but the folder's own files: no diagram, no temporary.
  std::vector<std::string> own;
  for (const auto& [file, content] : c.files) {
    own.push_back(file.back() == '/' ? file.substr(0, file.size() - 1) : file);
  }
  std::sort(own.begin(), own.end());
  EXPECT_EQ(left_in(r.work), own);
}

INSTANTIATE_TEST_SUITE_P(Table, BadDecks, ::testing::ValuesIn(bad_decks()),
                         [](const auto& info) { return std::string(info.param.name); });

// A deck mistake names the deck line on standard error, quotes it and says
// what was found there; values refused after the deck was read name theirs
// too (the atom line of a temperature factor above 1, from the crystal
// report, the reference reflections of the measured data or the event
// search).
TEST(DeckHints, NameTheLineAtFault) {
  const std::string kFailed = "korva: the run failed: ";
  const std::string kPrimaryFactor =
      "please check the corresponding temperature parameters: -0.00390 -0.00390 -0.00390 "
      "0.00000 0.00000 0.00000\nkorva: deck line 9: \"1 0.0416667 0.125 0.125 0.125 -0.0039 "
      "-0.0039 -0.0039 0. 0. 0.\": values 6 to 11 (b11 b22 b33 b12 b13 b23) \"-0.0039 -0.0039 "
      "-0.0039 0. 0. 0.\" give atom 1 a temperature factor above 1; they must form a positive "
      "definite quadratic form\n";
  // An indefinite form that 2 2 2 passes and 4 0 0 (a reference reflection)
  // does not.
  const std::string kIndefinite = "1 0.0416667 0.125 0.125 0.125 -0.001 0.01 0.01 0. 0. 0.";
  struct Case {
    std::string deck, errors;  // standard error after "korva: the run failed: "
    std::map<std::string, std::string> files = {};
    std::string warnings = "";  // standard error before it
  };
  const std::vector<Case> cases = {
      {with_line(4, "Co K-alpha"),
       "read-error in the fourth line of the input-file\nkorva: deck line 4: \"Co K-alpha\": the "
       "radiation is Cu, Mo or Ag (K-alpha doublets), \"1 \"/\"2 \" (synchrotron), \"3 \" "
       "(neutrons), or six numbers lambda1 dlam1 w1 lambda2 dlam2 w2\n"},
      {with_line(8, "Si      0.        0.        0"),
       "the chemical symbol \"Si\" is not in the table of X-ray scattering factors\nkorva: deck "
       "line 8: \"Si      0.        0.        0\": neutral silicon is written Siv; nearest "
       "symbols of the X-ray table: Siv, Siva, Si4+\n"},
      // Line 5 missing: line 6 read in its place, its six numbers said.
      {up_to(4) + joined(std::vector<std::string>(kBaseDeck.begin() + 5, kBaseDeck.end())),
       "read-error in the fifth line of the input-file\nkorva: deck line 5: \"-5. 5. 10. 1 1.0 "
       "0.\": value 1 (div_par) \"-5.\" must not be negative\n",
       {},
       "korva: warning: deck line 5 holds 6 numbers, of which 5 are read: \"-5. 5. 10. 1 1.0 "
       "0.\"\n"},
      {with_line(9, "1 0.0416667 0.125 0.125 0.125 -0.0039 -0.0039 -0.0039 0. 0. 0."),
       kPrimaryFactor},
      {base_deck({{9, kIndefinite}}) + "si222.obs\n",
       "please check the corresponding temperature parameters: -0.00100 0.01000 0.01000 0.00000 "
       "0.00000 0.00000\nkorva: deck line 9: \"" +
           kIndefinite +
           "\": values 6 to 11 (b11 b22 "
           "b33 b12 b13 b23) \"-0.001 0.01 0.01 0. 0. 0.\" give atom 1 a temperature factor above "
           "1; "
           "they must form a positive definite quadratic form\n",
       {{"si222.obs", "4 0 0 34.564 0. 3100.\n"}}},
      {with_line(9, kIndefinite),
       "please check the corresponding temperature parameters: -0.00100 0.01000 0.01000 0.00000 "
       "0.00000 0.00000\nkorva: deck line 9: \"" +
           kIndefinite +
           "\": values 6 to 11 (b11 b22 "
           "b33 b12 b13 b23) \"-0.001 0.01 0.01 0. 0. 0.\" give atom 1 a temperature factor above "
           "1; "
           "they must form a positive definite quadratic form\n"},
      {with_line(10, "9 9 9 0. 0. -3. 3."),
       "The wavelength is to large the primary reflection is outside of the Ewald-sphere !!\n"
       "korva: deck line 10: \"9 9 9 0. 0. -3. 3.\": values 1 to 3 (h k l) \"9 9 9\" lie outside "
       "the Ewald sphere of the wavelength of line 4: lambda / 2d is above 1\n"},
      {base_deck({{11, "1. 0. -1."}, {12, "0. 1. -1."}, {13, "0. 0. 0."}}),
       "The UB-matrix maps the primary reflection (or the reference direction) to zero, check "
       "the ub-matrix lines of your input!\nkorva: deck line 11: \"1. 0. -1.\": the UB matrix "
       "maps the primary reflection (or the reference direction) to zero\n"},
      {base_deck({{4, "Mo"}, {6, "-180. 180. 10. 1 0.000001 0."}}),
       "the number of output lines is to large please increase drumin on the seventh input "
       "line\nkorva: deck line 6: \"-180. 180. 10. 1 "
       "0.000001 0.\": value 5 (drumin) \"0.000001\" is reached by more than 600 events of one "
       "pass; increase it\n"},
      {with_line(3, "5.4309 -5.4309 5.4309 90. 90. 90."),
       "The lattice constants in the third line of the input-file give no cell, check your "
       "input!\nkorva: deck line 3: \"5.4309 -5.4309 5.4309 90. 90. 90.\": value 2 (b) "
       "\"-5.4309\" must be positive\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = run("hint", c.deck, c.files);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.stderr_text, c.warnings + kFailed + c.errors);
  }
}

// Input that is not a deck at all, or a deck in another dress.
TEST(HostileInput, EndsNormallyWithoutACrash) {
  std::string binary;
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 7919 + 13) % 256);
  const std::vector<std::pair<std::string, std::string>> inputs = {
      {"binary", binary},
      {"nul_bytes", std::string(1000, '\0')},
      // (fuzzing) a negative occupancy: negative mu R, once read before the
      // absorption table
      {"negative_occupancy",
       with_line(9, "1 -.0416667 0.125 0.125 0.125 0.0039 0.0039 0.0039 0. 0. 0.")},
      {"ten_mb_title", std::string(10 * 1024 * 1024, 'x') + "\n" +
                           joined(std::vector<std::string>(kBaseDeck.begin() + 1, kBaseDeck.end()))},
      {"ten_mb_digits", with_line(3, std::string(10 * 1024 * 1024, '7'))},
      {"ten_mb_blanks", with_line(3, std::string(10 * 1024 * 1024, ' '))},
      {"ten_mb_no_line_end", up_to(2) + std::string(10 * 1024 * 1024, '5')},
  };
  for (const auto& [name, deck] : inputs) {
    const RunResult r = run(name, deck);
    EXPECT_TRUE(r.status == 0 || r.status == 1) << name << ": status " << r.status;
    if (r.status == 0) {
      EXPECT_EQ(r.stderr_text, "") << name;
    } else {
      EXPECT_TRUE(failure_lines(r.stderr_text, false)) << name << ": " << r.stderr_text;
    }
    EXPECT_NE(r.listing.find("****  KORVA-99  ****"), std::string::npos) << name;
  }
}

// A deck written with CRLF line ends, with tabs between the values of its
// free-format lines, or with a UTF-8 byte-order mark, reads as the plain
// deck: the same listing and the same files.
TEST(HostileInput, CrlfTabsAndByteOrderMarkReadAsThePlainDeck) {
  const RunResult plain = run("plain", base_deck());
  ASSERT_EQ(plain.status, 0) << plain.listing;
  const std::string want = mask_listing(plain.listing);
  const std::string want_cal = slurp(plain.work / "d.cal");

  std::string crlf;
  for (const auto& l : kBaseDeck) crlf += l + "\r\n";
  std::vector<std::string> tabbed = kBaseDeck;
  for (const std::size_t i : {2, 4, 5, 6, 8, 9, 10}) {  // free-format lines
    std::replace(tabbed[i].begin(), tabbed[i].end(), ' ', '\t');
  }
  tabbed[5] = "\t" + tabbed[5] + "\t";
  const std::vector<std::pair<std::string, std::string>> dresses = {
      {"crlf", crlf},
      {"tabs", joined(tabbed)},
      {"bom", "\xEF\xBB\xBF" + base_deck()},
      {"bom_crlf", "\xEF\xBB\xBF" + crlf},
  };
  for (const auto& [name, deck] : dresses) {
    const RunResult r = run(name, deck);
    EXPECT_EQ(r.status, 0) << name;
    EXPECT_TRUE(mask_listing(r.listing) == want) << name << ":\n" << r.listing;
    EXPECT_EQ(slurp(r.work / "d.cal"), want_cal) << name;
    EXPECT_EQ(fs::file_size(r.work / "d.ps"), fs::file_size(plain.work / "d.ps")) << name;
  }
}

// A profile file that cannot be created (its name is a folder) is known as
// soon as the deck is read: the file message ends the listing there, and the
// folder and the absent diagram are as they were.
TEST(HostileInput, ProfileFileThatIsAFolder) {
  const RunResult r = run("profile_folder", base_deck(), {{"d.cal/", ""}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(korva_test::mask_folder(r.stderr_text, r.work),
            "korva: the run failed: the profile file \"d.cal\" cannot be created: is a folder\n"
            "korva: deck line 2: \"d.ps\": the profile file \"d.cal\" is named after it, to be "
            "created in the current folder, <folder> (the names of deck lines 2 and 12 are taken "
            "there, not in the deck's folder)\n");
  const std::string message = file_message("d.cal");
  ASSERT_GE(r.listing.size(), message.size());
  EXPECT_EQ(r.listing.substr(r.listing.size() - message.size()), message) << r.listing;
  EXPECT_TRUE(fs::is_directory(r.work / "d.cal"));
  EXPECT_EQ(left_in(r.work), std::vector<std::string>{"d.cal"});
}

}  // namespace
