// The files of a run that must not be one another: an output that is one of
// the run's inputs (the deck, a list, a data file, standard output) or an
// earlier output would overwrite it, so it is refused before anything is
// written. One check for every program.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/file_identity.hpp"

namespace korva {

struct RunFile {
  std::string what;  // in the words of the messages: "the deck", "the report"
  FileId id;
  std::string name;  // as the messages quote it (an output's; "" for a stream)
};

struct Collision {
  std::size_t output = 0;  // the output at fault
  std::string other;       // what it would overwrite
  bool input = true;       // that is an input (else an earlier output)
  std::size_t index = 0;   // its place among the inputs or the outputs
};

// The first output (in their order) that is an input; else the first that
// is an output before it.
std::optional<Collision> first_collision(const std::vector<RunFile>& outputs,
                                         const std::vector<RunFile>& inputs);

// The one line that refuses the collision c of outputs, as every program
// says it: `the report "r.html" is the deck: refused, so that it is not
// overwritten`.
std::string collision_message(const std::vector<RunFile>& outputs, const Collision& c);

// The message of the first collision of the outputs (first_collision), or
// nothing.
std::optional<std::string> refused_output(const std::vector<RunFile>& outputs,
                                          const std::vector<RunFile>& inputs);

}  // namespace korva
