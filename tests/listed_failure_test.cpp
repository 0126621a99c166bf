// A phase's failure as korva-plan and korva-deck take it: a thrown Failure
// kept in the run's control, and the run's Failure made of the control.
#include "run/listed_failure.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace korva {
namespace {

TEST(ListedFailure, TheRunsFailureFromTheControl) {
  Control c;
  c.failure = "the measured-data file \"si.dat\" cannot be read: No such file or directory";
  c.deck_hint = "deck line 12: \"si.dat\"";
  const Failure f = run_failure(Phase::kMeasuredData, c);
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
  EXPECT_EQ(run_failure(Phase::kDeck, c).hint, c.deck_hint);
}

}  // namespace
}  // namespace korva
