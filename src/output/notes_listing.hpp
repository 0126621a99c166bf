// The listing's part of a phase's messages and of a failure: each note's
// text as it stands, in order.
#pragma once

#include <ostream>

#include "core/failure.hpp"
#include "core/notes.hpp"

namespace korva {

inline void write_notes(const Notes& notes, std::ostream& listing) {
  for (const Note& n : notes) listing << n.text;
}

}  // namespace korva
