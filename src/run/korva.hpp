// The run: every phase in its fixed order, and the one common exit.
#pragma once

#include <iosfwd>

#include "run/state.hpp"
#include "run/zeit.hpp"

namespace korva {

// Runs the deck read from `deck`, writing the listing to `listing`. Returns
// the exit status of the program: 0 for a complete run, 1 for a run that
// ended through the failure exit (its message is in the listing).
int korva(std::istream& deck, std::ostream& listing, FileNames& names, const Clock& clock);

}  // namespace korva
