#include "core/output_collisions.hpp"

namespace korva {

std::optional<Collision> first_collision(const std::vector<RunFile>& outputs,
                                         const std::vector<RunFile>& inputs) {
  for (std::size_t j = 0; j < outputs.size(); ++j) {
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      if (same_file(outputs[j].id, inputs[i].id)) return Collision{j, inputs[i].what, true, i};
    }
  }
  for (std::size_t j = 1; j < outputs.size(); ++j) {
    for (std::size_t i = 0; i < j; ++i) {
      if (same_file(outputs[j].id, outputs[i].id)) return Collision{j, outputs[i].what, false, i};
    }
  }
  return std::nullopt;
}

}  // namespace korva
