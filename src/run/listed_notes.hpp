// A phase's notes as the run lists them: printed where the phase's part of
// the listing stands and kept, in order, for the run's result.
#pragma once

#include <ostream>

#include "core/notes.hpp"
#include "core/state.hpp"
#include "output/notes_listing.hpp"

namespace korva {

inline void list_notes(const Notes& notes, Control& control, std::ostream& listing) {
  write_notes(notes, listing);
  control.notes.insert(control.notes.end(), notes.begin(), notes.end());
}

}  // namespace korva
