// The wavelength passes of a run: one per line of a doublet in its order,
// one for every other radiation, and the fold of the primary's phase between
// passes.
#include "model/pass_sequence.hpp"

#include <gtest/gtest.h>

namespace korva {
namespace {

TEST(PassSequence, OnePassPerSpectralLine) {
  Radiation rad;
  rad.lambda1 = 1.5406f, rad.dlam1 = 0.0003f, rad.w1 = 1.0f;
  rad.lambda2 = 1.5444f, rad.dlam2 = 0.0004f, rad.w2 = 0.5f;
  for (const RadiationKind k : {RadiationKind::kTube, RadiationKind::kFreePair,
                                RadiationKind::kSynchrotronPlus, RadiationKind::kSynchrotronMinus,
                                RadiationKind::kNeutron}) {
    rad.radtype = k;
    const std::vector<WavelengthPass> p = pass_sequence(rad);
    ASSERT_EQ(static_cast<int>(p.size()), pass_count(k));
    EXPECT_TRUE(p[0].first);
    EXPECT_EQ(p[0].lambda, 1.5406f);
    EXPECT_EQ(p[0].dlam, 0.0003f);
    EXPECT_EQ(p[0].weight, 1.0f);
    if (p.size() == 2) {
      EXPECT_FALSE(p[1].first);
      EXPECT_EQ(p[1].lambda, 1.5444f);
      EXPECT_EQ(p[1].dlam, 0.0004f);
      EXPECT_EQ(p[1].weight, 0.5f);
    }
  }
}

TEST(PassSequence, PhaseFoldedOnceAbovePi) {
  const struct {
    float phase, folded;
  } cases[] = {{4.0f, 4.0f - kTwoPi}, {kPi, kPi}, {-3.0f, -3.0f}, {7.0f, 7.0f - kTwoPi}};
  for (const auto& c : cases) EXPECT_EQ(folded_phase(c.phase), c.folded) << c.phase;
}

}  // namespace
}  // namespace korva
