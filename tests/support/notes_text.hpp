// The listing's bytes of a list of notes: their texts in order, as
// write_notes prints them.
#pragma once

#include <string>

#include "core/notes.hpp"

namespace korva::test {

inline std::string notes_text(const Notes& notes) {
  std::string text;
  for (const Note& n : notes) text += n.text;
  return text;
}

}  // namespace korva::test
