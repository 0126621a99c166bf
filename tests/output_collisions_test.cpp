// The one check of every program's outputs: the first output that is an
// input, else one that is an earlier output, and the line that refuses it.
#include "core/output_collisions.hpp"

#include <gtest/gtest.h>

namespace korva {
namespace {

// A file that does not exist, known by its absolute name.
FileId absent(const std::string& path) { return FileId{.path = path}; }

TEST(OutputCollisions, TheFirstOutputThatIsAnInputOrAnEarlierOutput) {
  const std::vector<RunFile> inputs = {{"the deck", absent("/x/si.deck"), "si.deck"},
                                       {"the reflection list", absent("/x/l.hkl"), "l.hkl"}};
  const struct {
    std::vector<RunFile> outputs;
    const char* message;  // "" : no collision
  } cases[] = {
      {{{"the results document", absent("/x/r.json"), "r.json"},
        {"the report", absent("/x/r.html"), "r.html"}},
       ""},
      {{{"the results document", absent("/x/r.json"), "r.json"},
        {"the report", absent("/x/l.hkl"), "../x/l.hkl"}},
       "the report \"../x/l.hkl\" is the reflection list: refused, so that it is not overwritten"},
      {{{"the results document", absent("/x/r.json"), "r.json"},
        {"the CSV table", absent("/x/r.json"), "./r.json"}},
       "the CSV table \"./r.json\" is the results document: refused, so that it is not "
       "overwritten"},
      // An input is named before an earlier output.
      {{{"the results document", absent("/x/r.json"), "r.json"},
        {"the CSV table", absent("/x/r.json"), "r.json"},
        {"the checkpoint", absent("/x/si.deck"), "si.deck"}},
       "the checkpoint \"si.deck\" is the deck: refused, so that it is not overwritten"},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> why = refused_output(c.outputs, inputs);
    EXPECT_EQ(why.value_or(""), c.message);
  }
}

}  // namespace
}  // namespace korva
