// The deck reader on small decks held in memory: radiation forms, symmetry
// lines, atom types, cell content, scan storage and wavelength band.
#include "output/run_state.hpp"
#include "run/deck.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "output/notes_listing.hpp"

namespace korva {
namespace {

const std::string kDiagram =
    (std::filesystem::temp_directory_path() / "korva-deck-test.ps").string();

// A deck in explicit symmetry (P 1, one operator) with the given line 4, line
// 6 and lines after the primary.
std::string deck(const std::string& line4, const std::string& line6 = "-10. 10. 10. 1 1. 0.",
                 const std::string& tail = "") {
  // The line "231 1 1" asks for explicit symmetry with one atom and one atom type, so the lines
  // below must hold exactly one of each. The symbol line is read by columns, f' in 5-14 and f'' in
  // 15-24, so its blanks matter. Tests replace parts of this text by searching for it; a change of
  // wording or spacing here can break them.
  return "test deck\n" + kDiagram + "\n5. 5. 5. 90. 90. 90.\n" + line4 +
         "\n0.01 0.01 100. 5. 0.01\n" + line6 +
         "\n231 1 1\n2 1\n0. 1. 0. 0.  0. 0. 1. 0.  0. 0. 0. 1.\n"
         "Fe        0.5       0.25 0\n1 1. 0. 0. 0. 0.001 0.001 0.001 0. 0. 0.\n"
         "1 1 1 0. 0. -1. 1.\n" +
         tail;
}

// The outcome of one read, whether taken or refused. The failure is set only when the reader threw
// one, and the state and names hold whatever was filled in up to then.
struct Result {
  bool ok;
  std::string listing;  // the deck's notes, or the failure's records
  RunState st;
  FileNames names;
  std::optional<Failure> failure;
};

// The state and names are passed by reference, so they can be inspected after a failure too. The
// listing comes from the returned notes on success and from the failure's own records otherwise,
// which lets a test search the same field in both cases. An exception of another type is not
// caught and fails the test.
std::unique_ptr<Result> read(const std::string& text) {
  auto r = std::make_unique<Result>();
  std::istringstream in(text);
  rec::RecordFile file(in);
  std::ostringstream out;
  try {
    write_notes(read_deck(file, r->st, r->names), out);
    r->ok = true;
  } catch (const Failure& f) {
    write_notes(f.records, out);
    r->ok = false;
    // A copy, because the caught object does not outlive the handler.
    r->failure = f;
  }
  r->listing = out.str();
  return r;
}

TEST(DeckRadiation, Tubes) {
  struct Case {
    const char* line;
    float lambda1, lambda2, fa, m;
  } cases[] = {
      {"Cu", 1.540598f, 1.544426f, 12.179f, 0.89423f},
      {"Mo K-alpha", 0.7093f, 0.71359f, 16.68f, 0.97749f},
      {"Ag", 0.55942f, 0.563811f, 13.95f, 0.986f},
  };
  // The values are compared exactly, not within a tolerance: the code must select the tube's
  // constants as they stand. The second line carries half the weight of the first for each tube.
  for (const Case& c : cases) {
    auto r = read(deck(c.line));
    ASSERT_TRUE(r->ok) << r->listing;
    const Radiation& rad = r->st.radiation;
    EXPECT_EQ(rad.lambda1, c.lambda1);
    EXPECT_EQ(rad.lambda2, c.lambda2);
    EXPECT_EQ(rad.w1, 1.0f);
    EXPECT_EQ(rad.w2, 0.5f);
    EXPECT_EQ(rad.fa, c.fa);
    EXPECT_EQ(rad.m, c.m);
    EXPECT_EQ(rad.i0, 2e9f);
    EXPECT_EQ(rad.radtype, RadiationKind::kTube);
    // Just the two letters of the symbol are kept, so "Mo K-alpha" gives "Mo" and the rest of the
    // line has no effect.
    EXPECT_EQ(rad.radname, std::string(c.line).substr(0, 2));
    // the dispersion of the tube replaces the deck's f', f''
    EXPECT_EQ(r->st.crystal.types[0].fprime, c.lambda1 > 1.5f     ? -1.1336f
                                             : rad.lambda1 > 0.7f ? 0.3463f
                                                                  : 0.2886f);
  }
}

// The deck gives the longer wavelength first. Width and weight must move together with their
// wavelength, so 1.5 arrives in front with 0.002 and 0.8.
TEST(DeckRadiation, FreePairIsOrderedShorterFirstAndKeepsDeckDispersion) {
  auto r = read(deck("1.6 0.001 0.4 1.5 0.002 0.8"));
  ASSERT_TRUE(r->ok) << r->listing;
  const Radiation& rad = r->st.radiation;
  EXPECT_EQ(rad.lambda1, 1.5f);
  EXPECT_EQ(rad.dlam1, 0.002f);
  EXPECT_EQ(rad.w1, 0.8f);
  EXPECT_EQ(rad.lambda2, 1.6f);
  EXPECT_EQ(rad.dlam2, 0.001f);
  EXPECT_EQ(rad.w2, 0.4f);
  EXPECT_EQ(rad.radname, "dl");
  EXPECT_EQ(r->st.crystal.types[0].fprime, 0.5f);
  EXPECT_EQ(r->st.crystal.types[0].fdprime, 0.25f);
  // band: lamlo from the first line, lamhi from the second
  EXPECT_EQ(rad.lamlo, 1.5f - 0.5f * 1.5f * 0.002f);
  // The widths are relative and half of each is added outside: 1.6 + 0.5 * 1.6 * 0.001 = 1.6008
  // above, and 1.5 - 0.0015 = 1.4985 below.
  EXPECT_EQ(rad.lamhi, 1.6f + 0.5f * 1.6f * 0.001f);
}

// Case and column both count for a tube code. Whatever is not recognised is read as six numbers,
// so these lines end in a read error and not in a message about an unknown tube.
TEST(DeckRadiation, NotACodeIsAFreePair) {
  for (const char* line : {"cu", " Cu", "Co"}) {
    auto r = read(deck(line));
    EXPECT_FALSE(r->ok) << line;
    // The expected message is 50 characters long, line breaks included, so this compares the end
    // of the listing; changing the text means changing the number.
    EXPECT_EQ(r->listing.substr(r->listing.size() - 50),
              "\n\nread-error in the fourth line of the input-file\n")
        << line;
  }
}

TEST(DeckRadiation, Synchrotron) {
  auto r = read(deck("1  1.275 5.4309 1 1 1 59.", "10. 20. 10. 1 1. 0."));
  ASSERT_TRUE(r->ok) << r->listing;
  const Radiation& rad = r->st.radiation;
  EXPECT_EQ(rad.radtype, RadiationKind::kSynchrotronPlus);
  EXPECT_EQ(rad.i0, 1.1e10f);
  EXPECT_EQ(rad.p, 1.0f);
  // For the reflection 1 1 1 of a cubic cell of 5.4309, q is the reciprocal spacing, about 0.319.
  // Bragg's law then gives sin(theta) = 0.319 * 1.275 / 2 = 0.203, an angle of about 11.7 degrees.
  const float q = std::sqrt(3.0f) / 5.4309f;
  EXPECT_FLOAT_EQ(rad.theta_m, std::asin(q * 1.275f * 0.5f));
  const float bw = ((2.0f / 5.4309f) / (5.4309f * 5.4309f)) * 1000.0f * 59.0f * 1.275f * 2.817938f /
                   (q * q * 1.275f * 1e8f);
  EXPECT_FLOAT_EQ(rad.bw_m, bw);
  // The divergence of 0.01 degrees is turned into radians and divided by the tangent, about
  // 8.4e-4. Added in quadrature to bw, about 2.0e-4, it gives a relative width of about 8.6e-4.
  const float w = 0.01f * 0.0174533f / std::tan(rad.theta_m);
  EXPECT_FLOAT_EQ(rad.dlam1, std::sqrt(w * w + bw * bw));
  EXPECT_EQ(rad.lamhi, rad.lambda1 + 0.5f * rad.lambda1 * rad.dlam1);
  // The half width goes straight into the band limit above, while delta1 stays zero for this kind
  // of radiation.
  EXPECT_EQ(rad.delta1, 0.0f);

  // The code 2 differs from 1 in the sign of p and in a lower i0.
  auto r2 = read(deck("2  1.0 5.4309 1 1 1 59.", "10. 20. 10. 1 1. 0."));
  ASSERT_TRUE(r2->ok) << r2->listing;
  EXPECT_EQ(r2->st.radiation.i0, 1e10f);
  EXPECT_EQ(r2->st.radiation.p, -1.0f);
}

TEST(DeckRadiation, Neutrons) {
  const std::string text = "n\n" + kDiagram +
                           "\n4. 4. 4. 90 90 90\n3 1.2 0.01\n0 0 100 5 0.01\n0 10 10 1 1 0\n"
                           "231 1 1\n2 1 0 1 0 0 0 0 1 0 0 0 0 1\n"
                           "Fe        9.45          0\n1 1 0 0 0 0 0 0 0 0 0\n1 0 0 0 0 0 0\n";
  auto r = read(text);
  ASSERT_TRUE(r->ok) << r->listing;
  EXPECT_EQ(r->st.radiation.radtype, RadiationKind::kNeutron);
  // This is 1e12 as a float holds it, the nearest value it can represent.
  EXPECT_EQ(r->st.radiation.i0, 999999995904.0f);
  EXPECT_EQ(r->st.radiation.dlam1, 0.01f);
  // The f' column carries the neutron value here, and no tube's dispersion may replace it.
  EXPECT_EQ(r->st.crystal.types[0].fprime, 9.45f);
  EXPECT_EQ(r->st.crystal.types[0].zat, 26);
}

// A tube scan must lie within -180 to 180. A synchrotron scan may lie there or within 0 to 360,
// but wholly in one of the two: 200 to 350 passes by the second range, while -10 to 200 fits
// neither. Equal ends are a scan of one point; an end below its start is refused.
TEST(DeckScan, PsiRanges) {
  struct Case {
    const char* line4;
    const char* line6;
    bool ok;
  } cases[] = {
      {"Cu", "-180. 180. 1. 1 1. 0.", true},
      {"Cu", "-180.1 0. 1. 1 1. 0.", false},
      {"1 1.0 5.4309 1 1 1 59.", "200. 350. 1. 1 1. 0.", true},
      {"1 1.0 5.4309 1 1 1 59.", "-180. 180. 1. 1 1. 0.", true},
      {"1 1.0 5.4309 1 1 1 59.", "0. 360. 1. 1 1. 0.", true},
      {"1 1.0 5.4309 1 1 1 59.", "-10. 200. 1. 1 1. 0.", false},
      {"Cu", "10. 10. 1. 1 1. 0.", true},  // a one-point scan
      {"Cu", "10. 5. 1. 1 1. 0.", false},
  };
  for (const Case& c : cases) {
    auto r = read(deck(c.line4, c.line6));
    EXPECT_EQ(r->ok, c.ok) << c.line4 << " / " << c.line6 << "\n" << r->listing;
  }
}

TEST(DeckScan, GridFromRoundedStepCount) {
  // The range of 20.03 degrees at 10 steps per degree gives 200.3, rounded to 200 steps and so 201
  // points. The negative zsw is used by its size, and zswin keeps the sign as typed.
  auto r = read(deck("Cu", "-10. 10.03 -10. 1 1. 0."));
  ASSERT_TRUE(r->ok) << r->listing;
  EXPECT_EQ(r->st.deck.zsw, 10.0f);
  EXPECT_EQ(r->st.deck.zswin, -10.0f);
  EXPECT_EQ(r->st.scans.nstep, 200);
  ASSERT_EQ(r->st.scans.icalc.size(), 201u);
  EXPECT_EQ(r->st.scans.icalc[200], 0.0f);
  // The value 1e20 marks a point without a measurement, so it must be in place before any measured
  // data are read.
  EXPECT_EQ(r->st.scans.imeas[0], 1e20f);
  // One hundredth of drumin, which is 1. in this deck.
  EXPECT_EQ(r->st.deck.threshold, 0.01f);
}

TEST(DeckScan, TooManyStepsIsRefusedWithTheStorageMessage) {
  // The range of 360 degrees at 1e7 steps per degree asks for 3.6e9 steps.
  auto r = read(deck("Cu", "-180. 180. 1e7 1 1. 0."));
  EXPECT_FALSE(r->ok);
  EXPECT_EQ(r->listing.substr(r->listing.find("\n\n Dynamical")),
            "\n\n Dynamical array allocation failed\n"
            " Number of steps = (psie - psia)*zsw is to large\n"
            " Please reduce the number of steps in your input file!\n");
}

TEST(DeckSymmetry, ExplicitOperatorsUpTo24) {
  // Each operator is three groups of a translation followed by a rotation row, so the translations
  // are 0.5, 0 and 0.25. The same operator is repeated ns times, and the reader must count the
  // copies without merging them. The leading 1 marks the structure as centrosymmetric, where the
  // default deck has 2.
  auto lines = [](int ns) {
    std::string s = "231 1 1\n1 " + std::to_string(ns) + "\n";
    for (int n = 0; n < ns; ++n) s += "0.5 1 0 0 0 0 1 0 0.25 0 0 -1\n";
    return s;
  };
  // Cuts out the symmetry block, from the "231 1 1" line up to the Fe line, and puts the generated
  // one in its place.
  auto make = [&](int ns) {
    std::string text = deck("Cu");
    const auto at = text.find("231 1 1\n");
    const auto end = text.find("Fe  ");
    return text.substr(0, at) + lines(ns) + text.substr(end);
  };
  auto r24 = read(make(24));
  ASSERT_TRUE(r24->ok) << r24->listing;
  EXPECT_EQ(r24->st.symmetry.ns, 24);
  EXPECT_TRUE(r24->st.symmetry.centrosymmetric);
  // Index 23 is the last of the 24 operators, which shows that the limit itself is still stored in
  // full.
  EXPECT_EQ(r24->st.symmetry.t[23][0], 0.5f);
  EXPECT_EQ(r24->st.symmetry.r[23][2][2], -1.0f);
  EXPECT_EQ(r24->st.symmetry.sgsym, std::string("P") + std::string(29, ' '));
  EXPECT_NE(r24->listing.find("  24 symmetry lines:\n"
                              "    0.500  1.  0.  0.    0.000  0.  1.  0.    0.250  0.  0. -1.\n"),
            std::string::npos)
      << r24->listing;
  // 2 x ns images per atom for a centrosymmetric structure
  EXPECT_EQ(r24->st.crystal.types[0].cellcount, 48.0f);

  auto r25 = read(make(25));
  EXPECT_FALSE(r25->ok);
  EXPECT_EQ(r25->listing.substr(r25->listing.size() - 55),
            " The number of symmetry lines is to large\n ( ns <= 24)\n");
}

TEST(DeckAtoms, LastChemicalSymbolLineGovernsUinput) {
  std::string text = deck("Cu");
  // The count of types must become 2 along with the added symbol line, or the O line would be read
  // as the atom line.
  text.replace(text.find("231 1 1"), 7, "231 1 2");
  // The 27 characters are the Fe line with its line break. The letter O and 23 blanks put the 1
  // into column 25, the flag's column, which is blank in the Fe line; the last symbol line
  // decides.
  text.replace(text.find("Fe        0.5       0.25 0\n"), 27,
               "Fe        0.5       0.25 0\nO" + std::string(23, ' ') + "1\n");
  auto r = read(text);
  ASSERT_TRUE(r->ok) << r->listing;
  EXPECT_EQ(r->st.crystal.uinput, 1);
  EXPECT_EQ(r->st.crystal.types[1].zat, 8);
}

TEST(DeckAtoms, BadAtomTypeIsRefused) {
  std::string text = deck("Cu");
  // The atom now asks for type 2 while the deck has one symbol line. The longer search text is
  // needed to hit the atom line and not another "1 1".
  text.replace(text.find("1 1. 0. 0. 0. 0.001"), 2, "2 ");
  auto r = read(text);
  EXPECT_FALSE(r->ok);
  EXPECT_NE(r->listing.find(" The atom type of atom     1 is not the number of a chemical symbol"),
            std::string::npos)
      << r->listing;
}

TEST(DeckOrientation, MatrixAndMeasuredFileAreOptional) {
  auto none = read(deck("Cu"));
  ASSERT_TRUE(none->ok);
  EXPECT_EQ(none->st.deck.ubflag, 0);
  EXPECT_EQ(none->st.deck.lmeas, 0);

  auto ub = read(deck("Cu", "-10. 10. 10. 1 1. 0.", "0.2 0 0\n0 0.2 0\n0 0 0.2\n"));
  ASSERT_TRUE(ub->ok) << ub->listing;
  EXPECT_EQ(ub->st.deck.ubflag, 1);
  EXPECT_EQ(ub->st.deck.lmeas, 0);
  EXPECT_NE(ub->listing.find("\n UB-matrix:\n    0.200000    0.000000    0.000000\n"),
            std::string::npos);

  // A line of blanks after the matrix counts as no measured file, just like the end of the deck.
  auto blank = read(deck("Cu", "-10. 10. 10. 1 1. 0.", "0.2 0 0\n0 0.2 0\n0 0 0.2\n   \n"));
  ASSERT_TRUE(blank->ok);
  EXPECT_EQ(blank->st.deck.lmeas, 0);

  auto file = read(deck("Cu", "-10. 10. 10. 1 1. 0.", "0.2 0 0\n0 0.2 0\n0 0 0.2\nscan.dat\n"));
  ASSERT_TRUE(file->ok);
  EXPECT_EQ(file->st.deck.lmeas, 1);
  // The name is padded with blanks to 72 characters, 8 + 64 here, so a comparison with the bare
  // name would fail.
  EXPECT_EQ(file->names.measfile, "scan.dat" + std::string(64, ' '));

  // The matrix may be left out, but once begun it must be readable: a bad value is an error and
  // not a missing matrix.
  auto bad = read(deck("Cu", "-10. 10. 10. 1 1. 0.", "0.2 0 x\n"));
  EXPECT_FALSE(bad->ok);
  EXPECT_NE(bad->listing.find("read-error in the ub-matrix lines of the input-file"),
            std::string::npos);
}

// A deck that cannot be taken throws the deck's failure: the listing up to
// the line's message as its records (the message last, an error), the
// summary, the values at fault and the hint of the line.
TEST(DeckFailure, CarriesTheMessageTheFaultAndTheHint) {
  std::string bad_type = deck("Cu");
  bad_type.replace(bad_type.find("1 1. 0. 0. 0. 0.001"), 2, "2 ");
  struct Case {
    std::string text;
    const char* summary;
    const char* line;  // of the fault ("": none)
    // Counted from 0, while the hint counts from 1: value 2 of the fault is "value 3 (zsw)" in the
    // text.
    int value;
    const char* hint_has;
  } cases[] = {
      {deck("Cu", "-10. 10. 1e7 1 1. 0."),
       "Dynamical array allocation failed Number of steps = (psie - psia)*zsw is to large "
       "Please reduce the number of steps in your input file!",
       "6", 2, "value 3 (zsw)"},
      {deck("Cu", "10. -10. 10. 1 1. 0."),
       "Psi-range: the end of the scan lies below its start, check your input!", "6", 0,
       "end below their start"},
      {bad_type,
       "The atom type of atom 1 is not the number of a chemical symbol line (1 to 1), check your "
       "input!",
       "9", 0, "value 1 (type)"},
      {deck("Cu", "-10. 10. x 1 1. 0."), "read-error in the sixth line of the input-file", "", -1,
       "value 3 (zsw)"},
  };
  for (const Case& c : cases) {
    auto r = read(c.text);
    ASSERT_FALSE(r->ok) << c.summary;
    ASSERT_TRUE(r->failure);
    const Failure& f = *r->failure;
    EXPECT_EQ(f.phase, Phase::kDeck);
    // The summary is the message on one line, with its line breaks and runs of blanks reduced to
    // single blanks; the listing itself keeps them.
    EXPECT_STREQ(f.what(), c.summary);
    EXPECT_EQ(f.fault.line, c.line);
    // A read error has no fault line, so the -1 in the table is not compared. Its hint must still
    // name the value, from the line as it was read.
    if (*c.line != '\0') {
      EXPECT_EQ(f.fault.value, c.value);
    }
    EXPECT_NE(f.hint.find(c.hint_has), std::string::npos) << f.hint;
    ASSERT_FALSE(f.records.empty());
    EXPECT_EQ(f.records.back().kind, NoteKind::kError);
    EXPECT_EQ(f.records.front().text.substr(0, 12), "\n\n test deck");  // the title's echo first
  }
}

// What the reader says of a deck it takes is the caller's to print: its
// notes in order, the lines' warnings on the state's control.
TEST(DeckFailure, ATakenDeckGivesItsNotesAndItsWarnings) {
  auto r = read(deck("Cu", "-10. 10. 10. 1 1. 0. 7"));
  ASSERT_TRUE(r->ok) << r->listing;
  EXPECT_EQ(r->listing.substr(0, 12), "\n\n test deck");
  ASSERT_EQ(r->st.control.warnings.size(), 1u);
  EXPECT_NE(r->st.control.warnings[0].find("deck line 6 holds 7 numbers"), std::string::npos)
      << r->st.control.warnings[0];
  EXPECT_FALSE(r->st.control.deck_lines.empty());
}

}  // namespace
}  // namespace korva
