#include "output/listed_event.hpp"

#include "core/constants.hpp"

namespace korva {

float listed_phase(float phase) {
  float deg = phase * kDegPerRad;
  if (deg > 180.0f) deg = deg - 360.0f;
  return deg;
}

ListedEvent listed_event(const EventRecord& r) {
  ListedEvent e;
  e.hs = r.hs;
  e.hc = r.hc;
  e.fs = r.fs;
  e.fc = r.fc;
  e.phis = listed_phase(r.phis);
  e.phic = listed_phase(r.phic);
  e.thetas = r.thetas * kDegPerRad;
  e.thetac = r.thetac * kDegPerRad;
  e.fwhm = r.fwhm;
  e.ikorva = peak_rate(r.ikorva, r.fwhm);
  e.iaufhe = peak_rate(r.iaufhe, r.fwhm);
  e.p12 = r.p12;
  e.abs_star = 1.0f / r.abs;
  e.side = r.isol <= 1 ? "i-o" : "o-i";
  e.beta = r.beta_deg;
  e.psi = r.psi;
  return e;
}

}  // namespace korva
