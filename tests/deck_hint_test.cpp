// The hint for a failed deck line, from the line as read (and an earlier
// line read one line off), one case per kind of mistake; the hint for values
// read but refused; and the warnings of a line that may not say what it
// seems.
#include "run/deck_hint.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "run/deck_trace.hpp"

namespace korva {
namespace {

DeckLine line(std::string number, LineForm form, long long record,
              std::vector<std::string> records) {
  DeckLine l;
  l.line = std::move(number);
  l.form = form;
  l.record = record;
  l.records = std::move(records);
  return l;
}

// The length of kinds is the count of values the line needs, one letter each: r for a real number
// and i for an integer, which may not carry a decimal point. The names are separated by blanks and
// must stand in the same order as the letters; an empty string leaves the values unnamed in the
// messages.
DeckLine free(std::string number, std::string kinds, std::string names, long long record,
              std::vector<std::string> records) {
  DeckLine l = line(std::move(number), LineForm::kFree, record, std::move(records));
  l.kinds = std::move(kinds);
  l.names = std::move(names);
  return l;
}

// One call of deck_hint and the whole text it must return. An empty hint means that no fault is to
// be reported.
struct HintCase {
  const char* name;
  DeckLine failed;
  // An earlier line that was read but held the wrong count of numbers. Only the line_missing case
  // sets it, and there the hint must name this line and not the failed one.
  std::optional<DeckLine> off;
  std::string hint;
};

const std::string kForms =
    "the radiation is Cu, Mo or Ag (K-alpha doublets), \"1 \"/\"2 \" (synchrotron), \"3 \" "
    "(neutrons), or six numbers lambda1 dlam1 w1 lambda2 dlam2 w2";
// Six names to go with the kinds "rrrirr"; the fourth, nnn, is the integer.
const std::string kScan = "psia psie zsw nnn drumin iplotmax";

TEST(DeckHint, NamesTheLineQuotesItAndSaysWhatWasFound) {
  // Built outside the table because the helper has no argument for the neutrons flag. The flag
  // makes the hint search and name the neutron table where the silicon case expects the X-ray
  // table.
  DeckLine neutron_symbol = line("8", LineForm::kSymbol, 9, {"Fe3     0.              0"});
  neutron_symbol.neutrons = true;
  const std::vector<HintCase> cases = {
      {"unknown_radiation", line("4", LineForm::kRadiation, 4, {"Co K-alpha"}), {},
       "deck line 4: \"Co K-alpha\": " + kForms},
      {"one_number", line("4", LineForm::kRadiation, 4, {"1.5406"}), {},
       "deck line 4: \"1.5406\": 6 numbers expected, 1 found; " + kForms},
      {"leading_blank", line("4", LineForm::kRadiation, 4, {" Cu K-alpha"}), {},
       "deck line 4: \" Cu K-alpha\": the radiation must start in column 1"},
      {"silicon", line("8", LineForm::kSymbol, 8, {"Si      0.        0.        0"}), {},
       "deck line 8: \"Si      0.        0.        0\": neutral silicon is written Siv; nearest "
       "symbols of the X-ray table: Siv, Siva, Si4+"},
      {"neutron_symbol", neutron_symbol, {},
       "deck line 8 (line 9 of the file): \"Fe3     0.              0\": nearest symbols of "
       "the neutron table: Fe"},
      {"symbol_line_free_format", line("8", LineForm::kSymbol, 8, {"Siv 0. 0. 0"}), {},
       "deck line 8: \"Siv 0. 0. 0\": columns 5-14 (f') hold \"0. 0. 0\", not a number; the "
       "line is read by columns: symbol 1-4, f' 5-14, f'' 15-24, 0 or 1 in 25"},
      {"line_missing",
       free("6", "rrrirr", kScan, 6, {"227 1 1", "Siv     0.        0.        0"}),
       free("5", "rrrrr", "div_par div_norm r rb eta", 5, {"-5. 5. 10. 1 1.0 0."}),
       "deck line 5: \"-5. 5. 10. 1 1.0 0.\": 5 numbers expected, 6 found: is line 5 missing? "
       "(the reading failed later, on line 6)"},
      {"deck_ends", free("6", "rrrirr", kScan, 6, {}), {},
       "deck line 6: the deck ends before this line; 6 numbers expected (" + kScan + ")"},
      {"integer_with_point", free("7", "iii", "sgno nat ntyp", 7, {"227. 1 1"}), {},
       "deck line 7: \"227. 1 1\": value 1 (sgno) \"227.\": an integer is written without a "
       "decimal point"},
      {"too_few_then_the_end", free("3", "rrrrrr", "a b c alpha beta gamma", 3, {"5.4309 5.4309"}),
       {}, "deck line 3: \"5.4309 5.4309\": 6 numbers expected, 2 found, and the deck ends"},
      {"too_few_then_the_next_line",
       free("5", "rrrrr", "div_par div_norm r rb eta", 5, {"0.02 0.02 150.", "-5. 5. 10. 1 1.0 0."}),
       {}, "deck line 5: \"0.02 0.02 150.\": 5 numbers expected, 3 found (the read went on into "
           "the next line)"},
      {"name_too_long", line("2", LineForm::kName, 2, {std::string(73, 'd') + ".ps"}), {},
       "deck line 2: \"" + std::string(73, 'd') + ".ps\": the name must end by column 72 (it "
       "ends in column 76)"},
      {"nothing_wrong", free("5", "rrrrr", "", 5, {"0.02 0.02 150. 0. 0.003"}), {}, ""},
  };
  for (const HintCase& c : cases) {
    const DeckHint h = deck_hint(c.failed, c.off);
    EXPECT_EQ(h.text, c.hint) << c.name;
    // The line it names is the one it begins with ("deck line 9 ...").
    if (c.hint.empty()) {
      EXPECT_EQ(h.line, "") << c.name;
    } else {
      EXPECT_EQ(c.hint.rfind("deck line " + h.line, 0), 0u) << c.name;
    }
  }
}

const std::string kBeam = "div_par div_norm r rb eta";
// Eleven names for the eleven values of an atom line. The temperature factors start at b11, the
// sixth value, which is index 5 in the calls below.
const std::string kAtom = "type occ x y z b11 b22 b33 b12 b13 b23";

TEST(DeckHint, WarnsOfCommasBetweenDigitsAndOfNumbersNotRead) {
  // The warnings are compared as a whole list, so their order counts too: the count of numbers
  // comes before the comma. An empty list demands silence.
  struct Case {
    const char* name;
    DeckLine line;
    std::vector<std::string> warnings;
  };
  // Nine values spread over three records. With one_record off the count runs across all of them,
  // 3 + 3 + 4 = 10 against 9 read, while the warning quotes just the first record.
  DeckLine ub = free("11", "rrrrrrrrr", "", 11, {"1. 0. 0.", "0. 1. 0.", "0. 0. 1. 7."});
  ub.one_record = false;
  // A comma separates values, so "0,02 0,02 150, 5, 0,003" holds 0, 02, 0, 02, 150, 5, 0 and 003:
  // eight numbers for five values. A comma between digits is no fault by itself: "2,2,2 0. 0. -3.
  // 3." gives exactly the seven values wanted and must not warn. Text after the last value is
  // ignored as well, even when it contains a digit, as in "beam and crystal, 2 parts".
  const std::vector<Case> cases = {
      {"as_it_should_be", free("5", "rrrrr", kBeam, 5, {"0.02 0.02 150. 5. 0.003"}), {}},
      {"text_after_the_numbers",
       free("5", "rrrrr", kBeam, 5, {"0.02 0.02 150. 5. 0.003   beam and crystal, 2 parts"}),
       {}},
      {"decimal_commas",
       free("5", "rrrrr", kBeam, 5, {"0,02 0,02 150, 5, 0,003"}),
       {"deck line 5 holds 8 numbers, of which 5 are read: \"0,02 0,02 150, 5, 0,003\"",
        "deck line 5: a comma between digits (\"0,02\") separates two numbers; a decimal point "
        "is written \".\""}},
      {"comma_separators", free("5", "rrrrr", kBeam, 5, {"0.02,0.02, 150.,5.,0.003"}), {}},
      {"integers_by_commas",
       free("10", "iiirrrr", "h k l F phase psiia psiie", 10, {"2,2,2 0. 0. -3. 3."}),
       {}},
      {"comma_after_the_last_value_read",
       free("9", "rrrrrrrrrrr", kAtom, 12,
            {"1 0.0416667 0.125 0.125 0.125 0.0039 0.0039 0.0039 0. 0. 0,5"}),
       {"deck line 9 (line 12 of the file) holds 12 numbers, of which 11 are read: \"1 0.0416667 "
        "0.125 0.125 0.125 0.0039 0.0039 0.0039 0. 0. 0,5\"",
        "deck line 9 (line 12 of the file): a comma between digits (\"0,5\") separates two "
        "numbers; a decimal point is written \".\""}},
      {"one_number_more",
       free("6", "rrrirr", kScan, 6, {"-5. 5. 10. 1 1.0 0. 3"}),
       {"deck line 6 holds 7 numbers, of which 6 are read: \"-5. 5. 10. 1 1.0 0. 3\""}},
      {"fewer_the_read_went_on",
       free("10", "iiirrrr", "h k l F phase psiia psiie", 10, {"2 2 2 0. 0.", "0.184132 0. 0."}),
       {"deck line 10 holds 5 numbers, and 7 are read: the read went on into the next line: "
        "\"2 2 2 0. 0.\""}},
      {"over_several_records",
       ub,
       {"deck line 11 holds 10 numbers, of which 9 are read: \"1. 0. 0.\""}},
      {"radiation_numbers",
       line("4", LineForm::kRadiation, 4, {"3  1,2  0.01"}),
       {"deck line 4 holds 4 numbers, of which 3 are read: \"3  1,2  0.01\"",
        "deck line 4: a comma between digits (\"1,2\") separates two numbers; a decimal point is "
        "written \".\""}},
      {"tube_rest_ignored", line("4", LineForm::kRadiation, 4, {"Cu K-alpha 1,5406 1 2 3"}), {}},
      // A line that could not be read gets its hint; a comma still warns.
      {"unread_line",
       free("3", "rrrrrr", "a b c alpha beta gamma", 3, {"5,4309 x"}),
       {"deck line 3: a comma between digits (\"5,4309\") separates two numbers; a decimal point "
        "is written \".\""}},
      {"symbol_line", line("8", LineForm::kSymbol, 8, {"Siv     0,5       0.        0"}), {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(line_warnings(c.line), c.warnings) << c.name;
  }
}

TEST(DeckHint, RefusedValuesNamedAndQuoted) {
  struct Case {
    const char* name;
    DeckLine line;
    // The index of the first refused value, counted from 0, and how many values are refused
    // together. The hint counts from 1, so index 2 is printed as "value 3". An index of -1 refuses
    // the line as a whole and no value is named.
    int value, values;
    std::string why, hint;
  };
  const std::vector<Case> cases = {
      {"one_value", free("5", "rrrrr", kBeam, 5, {"0.02 0.02 -150. 5. 0.003"}), 2, 1,
       "must be positive",
       "deck line 5: \"0.02 0.02 -150. 5. 0.003\": value 3 (r) \"-150.\" must be positive"},
      {"two_values", free("6", "rrrirr", kScan, 7, {"", "5. -5. 10. 1 1.0 0."}), 0, 2,
       "end below their start",
       "deck line 6 (line 8 of the file): \"5. -5. 10. 1 1.0 0.\": values 1 and 2 (psia psie) "
       "\"5. -5.\" end below their start"},
      {"split_by_a_comma",
       free("9", "rrrrrrrrrrr", kAtom, 9, {"1 0.04 0 0 0 0.0039 0,0039 0.0039 0. 0. 0."}), 5, 6,
       "give atom 1 a temperature factor above 1",
       "deck line 9: \"1 0.04 0 0 0 0.0039 0,0039 0.0039 0. 0. 0.\": values 6 to 11 (b11 b22 b33 "
       "b12 b13 b23) \"0.0039 0 0039 0.0039 0. 0.\" give atom 1 a temperature factor above 1"},
      {"the_line_as_a_whole", line("2", LineForm::kName, 2, {"plots/d.ps"}), -1, 1,
       "names the deck", "deck line 2: \"plots/d.ps\": names the deck"},
      {"values_beyond_the_record", free("11", "rrrrrrrrr", "", 11, {"0. 0. 0."}), 8, 1, "is zero",
       "deck line 11: \"0. 0. 0.\": value 9 is zero"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refusal_hint(c.line, c.value, c.values, c.why), c.hint) << c.name;
  }
}

// A fault found after the deck names the line as the reader kept it: the
// n-th atom line for atom n, the only line of its number otherwise.
TEST(DeckHint, FaultsAfterTheDeckNameTheKeptLine) {
  const std::vector<DeckRecord> kept = {
      {"3", 3, "5.4309 5.4309 5.4309 90. 90. 0."},
      {"9", 10, "1 0.02 0. 0. 0. 0.01 0.01 0.01 0. 0. 0."},
      {"9", 12, "2 0.02 .5 .5 .5 0.01 -0.01 0.01 0. 0. 0."},
      {"10", 13, "1 1 1 0. 0. -3. 3."},
  };
  EXPECT_EQ(
      fault_hint(kept, {.line = "9", .atom = 1, .value = 5, .values = 6, .why = "give atom 2 ..."}),
      "deck line 9 (line 12 of the file): \"2 0.02 .5 .5 .5 0.01 -0.01 0.01 0. 0. 0.\": "
      "values 6 to 11 (b11 b22 b33 b12 b13 b23) \"0.01 -0.01 0.01 0. 0. 0.\" give atom 2 ...");
  // The kept record is given without value names, so alpha, beta and gamma must come from the line
  // number. Index 3 with three values becomes "values 4 to 6".
  EXPECT_EQ(fault_hint(kept, {.line = "3", .value = 3, .values = 3, .why = "give no cell"}),
            "deck line 3: \"5.4309 5.4309 5.4309 90. 90. 0.\": values 4 to 6 (alpha beta gamma) "
            "\"90. 90. 0.\" give no cell");
  // A fault that matches no kept record gives an empty hint and must not fall back on another
  // atom's line.
  EXPECT_EQ(fault_hint(kept, {.line = "9", .atom = 2, .why = "x"}), "");  // no third atom line
  EXPECT_EQ(fault_hint(kept, {.line = "12", .why = "x"}), "");            // not kept
  EXPECT_EQ(fault_hint(kept, {}), "");                                    // no fault
}

// The trace keeps of every line ended its first record with text, and its
// warnings: at most three of one line number, the rest counted.
TEST(DeckHint, TraceKeepsTheLinesAndCountsTheWarnings) {
  DeckTrace trace;
  // The order matters: the assignment overwrites the records of the line before, so begin_line has
  // to deal with those first.
  const auto take = [&trace](DeckLine l, std::vector<std::string> records) {
    begin_line(trace, std::move(l));
    trace.records = std::move(records);  // (as the deck file keeps them)
  };
  take(deck_line("3"), {"5.4309 5.4309 5.4309 90. 90. 90."});
  for (int atom = 1; atom <= 3; ++atom) {
    take(deck_line("9"), {"", "1 0.04 0 0 0 0.0039 0,0039 0.0039 0. 0. 0." + std::to_string(atom)});
  }
  // The last line has no begin_line after it to close it, so without this call the third atom line
  // would not be among the kept ones.
  end_lines(trace);
  ASSERT_EQ(trace.kept.size(), 4u);
  EXPECT_EQ(trace.kept[0].line, "3");
  EXPECT_EQ(trace.kept[3].line, "9");
  EXPECT_EQ(trace.kept[3].record, 7);  // the third atom line, after its blank record
  EXPECT_EQ(trace.kept[3].text, "1 0.04 0 0 0 0.0039 0,0039 0.0039 0. 0. 0.3");
  const std::vector<std::string> w = trace_warnings(trace);
  // Each atom line holds 12 numbers for 11 values and a comma between digits, which makes two
  // warnings. Of the six in all, three are shown and one closing message counts the other three.
  ASSERT_EQ(w.size(), 4u);
  EXPECT_EQ(w[0].rfind("deck line 9 (line 3 of the file) holds 12 numbers", 0), 0u) << w[0];
  EXPECT_EQ(w[1].rfind("deck line 9 (line 3 of the file): a comma between digits", 0), 0u) << w[1];
  EXPECT_EQ(w[2].rfind("deck line 9 (line 5 of the file) holds 12 numbers", 0), 0u) << w[2];
  EXPECT_EQ(w[3], "deck line 9: 3 more warnings of this line are not shown");
}

}  // namespace
}  // namespace korva
