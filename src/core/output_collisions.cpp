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

std::string collision_message(const std::vector<RunFile>& outputs, const Collision& c) {
  const RunFile& out = outputs[c.output];
  return out.what + " \"" + out.name + "\" is " + c.other +
         ": refused, so that it is not overwritten";
}

std::optional<std::string> refused_output(const std::vector<RunFile>& outputs,
                                          const std::vector<RunFile>& inputs) {
  if (const auto c = first_collision(outputs, inputs)) return collision_message(outputs, *c);
  return std::nullopt;
}

}  // namespace korva
