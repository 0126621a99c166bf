// The questions of a radiation kind: one row per kind, as the phases ask
// them.
#include "core/radiation_kind.hpp"

#include <gtest/gtest.h>

#include <string>

namespace korva {
namespace {

// Each row is put to all eight functions, so a new kind needs one more row here. The columns are
// kept apart on purpose: kFreePair has a doublet without being a tube, and kNeutron has sign +1
// without being polarised in plane.
TEST(RadiationKindAnswers, OneRowPerKind) {
  struct Row {
    RadiationKind kind;
    bool doublet, tube, synchrotron, neutron, in_plane;
    float p;
    int passes;
    const char* name;
  } rows[] = {
      {RadiationKind::kTube, true, true, false, false, false, 0.0f, 2, "tube"},
      {RadiationKind::kFreePair, true, false, false, false, false, 0.0f, 2, "wavelength pair"},
      {RadiationKind::kSynchrotronPlus, false, false, true, false, true, 1.0f, 1,
       "synchrotron, P = +1"},
      {RadiationKind::kSynchrotronMinus, false, false, true, false, false, -1.0f, 1,
       "synchrotron, P = -1"},
      {RadiationKind::kNeutron, false, false, false, true, false, 1.0f, 1, "neutrons"},
  };
  for (const Row& r : rows) {
    // The checks below are shared by the rows, so a failure needs the row's name to show which
    // kind broke.
    SCOPED_TRACE(r.name);
    EXPECT_EQ(has_doublet(r.kind), r.doublet);
    EXPECT_EQ(is_tube(r.kind), r.tube);
    EXPECT_EQ(is_synchrotron(r.kind), r.synchrotron);
    EXPECT_EQ(is_neutron(r.kind), r.neutron);
    EXPECT_EQ(polarised_in_plane(r.kind), r.in_plane);
    EXPECT_EQ(polarisation_sign(r.kind), r.p);
    EXPECT_EQ(pass_count(r.kind), r.passes);
    // Wrapping in std::string compares the characters; two const char pointers would compare
    // addresses.
    EXPECT_EQ(std::string(kind_name(r.kind)), r.name);
  }
}

// The answers are known when the program is compiled.
static_assert(pass_count(RadiationKind::kTube) == 2);
static_assert(polarisation_sign(RadiationKind::kSynchrotronMinus) == -1.0f);

}  // namespace
}  // namespace korva
