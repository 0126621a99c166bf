// What a phase has to say in the listing, as values: its messages (the deck
// reader's errors, the crystal report's warnings, the measured data's
// notices), in the order the phase found them. Each keeps the exact text
// the listing prints for it, records and line ends included, so that the
// listing writer prints them where the phase's part of the listing stands
// and the library's result hands them on as they are.
#pragma once

#include <string>
#include <vector>

namespace korva {

enum class NoteKind {
  kInformation,  // what the run did (a file read, a value taken)
  kWarning,      // a value the run takes but may not mean what it seems
  kError,        // why the run (or the part of it) cannot go on
};

struct Note {
  NoteKind kind = NoteKind::kInformation;
  std::string text;  // the listing's bytes of the message
};

using Notes = std::vector<Note>;

// The listing's bytes of a list of notes: their texts in order.
inline std::string notes_text(const Notes& notes) {
  std::string text;
  for (const Note& n : notes) text += n.text;
  return text;
}

}  // namespace korva
