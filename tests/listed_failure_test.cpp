// A phase's failure as korva-plan and korva-deck take it: a thrown Failure
// kept in the run's control, or the listing's last message of a phase that
// returned false.
#include "run/listed_failure.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace korva {
namespace {

TEST(ListedFailure, SummaryFromTheControlElseTheListing) {
  const std::string listing = " banner\n\n     si.dat\n could not be opened: no such file\n";
  Control c;
  EXPECT_STREQ(listed_failure(Phase::kMeasuredData, listing, c).what(),
               "si.dat could not be opened: no such file");
  c.failure = "the measured-data file \"si.dat\" cannot be read: No such file or directory";
  c.deck_hint = "deck line 12: \"si.dat\"";
  const Failure f = listed_failure(Phase::kMeasuredData, listing, c);
  EXPECT_EQ(f.what(), c.failure);
  EXPECT_EQ(f.hint, c.deck_hint);
  EXPECT_EQ(f.phase, Phase::kMeasuredData);
  EXPECT_TRUE(f.records.empty());  // they are the listing's already
}

TEST(ListedFailure, AThrownFailureInTheControlAndListing) {
  Control c;
  std::ostringstream listing;
  const Failure thrown(Phase::kDeck, {{NoteKind::kError, "\n line 3: no number\n"}}, "",
                       {.line = "3", .why = "is no number"}, "deck line 3: \"x\"");
  take_failure(thrown, c, listing);
  EXPECT_EQ(listing.str(), "\n line 3: no number\n");
  EXPECT_EQ(c.failure, "line 3: no number");
  EXPECT_EQ(c.fault.line, "3");
  EXPECT_EQ(c.deck_hint, "deck line 3: \"x\"");
  EXPECT_EQ(listed_failure(Phase::kDeck, listing.str(), c).hint, c.deck_hint);
}

}  // namespace
}  // namespace korva
