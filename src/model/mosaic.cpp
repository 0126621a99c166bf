#include "model/mosaic.hpp"

#include "core/constants.hpp"
#include "crystal/absorption.hpp"
#include "crystal/extinction.hpp"

namespace korva {

namespace {
constexpr float kFourThirds = 1.3333334f;
// The cap of a component's extinction factor, as a fraction of Lambda / tbar.
constexpr float kExtinctionCap = 0.9f;
}  // namespace

float mean_block_path(float rb_um) { return rb_um * kFourThirds * kCmPerMicrometre; }

float mean_block_path_reference(float rb_um) { return rb_um * kCmPerMicrometre * kFourThirds; }

float component_extinction(float c, float f, float fscale, float rb_cm, float tbar, float theta_deg,
                           const ExtinctionTable& table) {
  const float kc = c * f * fscale;
  if (kc == 0.0f) return 1.0f;
  const float lam = 1.0f / kc;
  float y = chuk(rb_cm / lam, theta_deg, table);
  const float ymax = kExtinctionCap * lam / tbar;
  if (y > ymax) y = ymax;
  return y;
}

float block_factor(float two_thirds_r, float rb_cm, float eta_rad, float lambda, float tbar) {
  const float lt = lambda * kCmPerAngstrom / tbar;
  const float y = (two_thirds_r / rb_cm) * lt / (eta_rad + lt);
  return y < 1.0f ? 1.0f : y;
}

float sphere_absorption(bool neutrons, float mur, float theta_deg) {
  if (neutrons || !(mur < kMaxSphereMuR)) return 1.0f;
  return absor1(mur, theta_deg);
}

}  // namespace korva
