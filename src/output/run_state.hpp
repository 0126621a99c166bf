// The run state: one instance of each group of core/state.hpp, alive for one
// run, written by the phase that owns it and read by the later ones. Only
// the output layer and the layers above it see it whole: the phases below
// take the groups they read and return what they make.
#pragma once

#include "core/state.hpp"

namespace korva {

struct RunState {
  Deck deck;
  Radiation radiation;
  Symmetry symmetry;
  Crystal crystal;
  Lattice lattice;
  ExtinctionTable extinction;
  SfWork sfwork;
  Primary primary;
  Measured measured;
  IntensityData scans;
  Simulation simulation;
  Output output;
  Control control;
};

}  // namespace korva
