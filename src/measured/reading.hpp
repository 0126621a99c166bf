// What a measured-data reader reads of the run and what it makes of a file:
// the deck's primary, scan and crystal sizes, the radiation, the crystal
// and the crystal report's values go in; the measured values, the measured
// scan on the grid of the calculated one, the verdict on the scan and the
// listing's lines of the reading come out.
#pragma once

#include <span>

#include "core/crystal.hpp"
#include "core/notes.hpp"
#include "core/sf_work.hpp"
#include "core/state.hpp"

namespace korva::meas {

// The run's values a reader reads; the structure factors' work arrays are
// the only ones it changes (and keep the atom that failed one).
struct ReaderInput {
  const Deck& deck;
  const Radiation& radiation;
  const Symmetry& symmetry;
  const Crystal& crystal;
  const Primary& primary;
  const ExtinctionTable& extinction;
  SfWork& sfwork;
};

// What a reader makes.
struct Reading {
  Measured measured;  // the measured values and the sums of the references
  // The measured scan of the primary, indices 0..nstep of the calculated
  // scan (kNotMeasured where nothing was measured), written in place; empty:
  // the points are counted but not placed.
  std::span<float> imeas;
  // False when the file's measured scan is not compared (no usable point of
  // the primary): the run's lmeas becomes 0.
  bool scan_used = true;
  Notes notes;  // the listing's lines of the reading, in order
};

}  // namespace korva::meas
