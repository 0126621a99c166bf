// The input deck: read once, line by line, with every check; derives the
// radiation constants, loads the symmetry and the atom types, extends the
// atoms by the lattice centring and reserves the two scan arrays.
#pragma once

#include <iosfwd>
#include <string>

#include "core/file_messages.hpp"
#include "core/record.hpp"
#include "core/state.hpp"

namespace korva {

// Largest accepted counts: beyond these the storage is refused with the
// allocation message rather than risking the machine's memory.
inline constexpr int kMaxDeckAtoms = 1000000;  // atom lines (4 x stored)
inline constexpr int kMaxAtomTypes = 100000;   // chemical-symbol lines
inline constexpr int kMaxSteps = 50000000;     // psi grid points - 1
// Largest index limit 2 a / lambda of the reciprocal-lattice points that the
// event search visits along one axis (the search takes time as its cube).
inline constexpr float kMaxIndexLimit = 500.0f;

// What the reader does with the diagram named on line 2: a run creates it
// at once (staged), a run of the library in memory (its result's writers
// put it where they are asked to), a planning run, which writes no diagram,
// only keeps its name.
enum class DiagramUse { create, in_memory, name_only };

// Reads the deck from `in` into `st`, opening the diagram file named on line
// 2. Returns false after writing the failure message to the listing. What
// standard error is to say goes to st.control: the warnings of the lines
// read (a comma between digits, more numbers than a line reads), the hint
// of a failure, and the lines as read, for the hint of a later one.
bool read_deck(rec::RecordFile& in, RunState& st, FileNames& names, std::ostream& listing,
               DiagramUse diagram = DiagramUse::create);

// The values of line 3 at fault when they give no cell (lattice_setup
// fails): an edge that is not positive, else the three angles.
DeckFault no_cell(const Lattice& lat);

}  // namespace korva
