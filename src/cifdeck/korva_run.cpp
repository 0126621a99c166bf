// korva's phases on a deck of korva-deck, in this process: its reading of the
// deck, the primary that the lattice centring makes absent or that cannot
// reflect, and the event search for the listing threshold.
#include "cifdeck/korva_run.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "core/constants.hpp"
#include "core/failure.hpp"
#include "core/record.hpp"
#include "core/workers.hpp"
#include "crystal/centred_lattice.hpp"
#include "crystal/extinction.hpp"
#include "crystal/lattice.hpp"
#include "output/notes_listing.hpp"
#include "output/run_state.hpp"
#include "run/crystal_phase.hpp"
#include "run/deck.hpp"
#include "run/lattice_phase.hpp"
#include "run/phase_inputs.hpp"
#include "simulation/event_search.hpp"
#include "simulation/psi_geometry.hpp"
#include "simulation/turn_events.hpp"
#include "simulation/turn_passes.hpp"

namespace korva::cifdeck {

namespace {

// The estimates of one pass: every solution near the scan of a point that
// meets the sphere, largest first.
std::vector<float> pass_estimates(const RunState& st, const TurnPass& pass, Workers& workers) {
  const korva::Deck& deck = st.deck;
  std::vector<float> all;
  for (const TurnEvent& e : turn_events(search_input(st), pass, nullptr, 0.0f, &workers).events) {
    if (deck.psia < e.psi + kNearScan && e.psi - kNearScan < deck.psie) {
      all.push_back(std::fabs(e.estimate));
    }
  }
  std::sort(all.begin(), all.end(), std::greater<float>());
  return all;
}

// m 10^k with m of two digits (10 to 99).
struct TwoDigits {
  int m;
  int k;
  double value() const { return m * std::pow(10.0, k); }
};

// The two-digit number at or above x (up) or at or below it (down), x > 0.
TwoDigits two_digits(double x, bool up) {
  const int k = static_cast<int>(std::floor(std::log10(x))) - 1;
  const double q = x / std::pow(10.0, k);
  TwoDigits t{static_cast<int>(up ? std::ceil(q - 1e-9) : std::floor(q + 1e-9)), k};
  if (t.m >= 100) t = {10, k + 1};
  if (t.m < 10) t = {99, k - 1};
  return t;
}

TwoDigits step(TwoDigits t, int by) {
  t.m += by;
  if (t.m >= 100) t = {10, t.k + 1};
  if (t.m < 10) t = {99, t.k - 1};
  return t;
}

}  // namespace

std::unique_ptr<RunState> korva_state(const Deck& d) {
  Deck probe = d;
  probe.psfile = "/dev/null";  // written in place by korva, and never written here
  std::istringstream text(format_deck(probe));
  std::ostringstream listing;  // korva's listing, not printed
  auto st = std::make_unique<RunState>();
  chuk1(st->extinction);
  rec::RecordFile in(text);
  FileNames names;
  // A phase that fails ends the run with its summary.
  const auto refused = [](Phase phase, const std::string& why) {
    return korva::Failure(phase, {}, "korva refuses the deck: " + why);
  };
  try {
    write_notes(read_deck(in, *st, names), listing);
    lattice_phase(*st, listing);
  } catch (const korva::Failure& f) {
    throw refused(f.phase, f.what());
  }
  if (!on_centred_lattice(d.hkl, centring_translations(st->symmetry))) {
    // Its structure factor is zero, and of every pair of secondary and
    // coupling reflection one is absent too: no event can reach it.
    throw korva::Failure(
        Phase::kLattice, {},
        "the primary reflection " + std::to_string(d.hkl[0]) + " " + std::to_string(d.hkl[1]) +
            " " + std::to_string(d.hkl[2]) +
            " is absent by the lattice centring: it is no point of the reciprocal lattice, "
            "and no multiple-diffraction event can reach it");
  }
  const korva::Radiation& rad = st->radiation;
  const float longest =
      korva::has_doublet(rad.radtype) ? std::max(rad.lambda1, rad.lambda2) : rad.lambda1;
  const float ratio = st->lattice.stlp * longest;  // lambda / 2d, as korva computes it
  if (ratio > 1.0f) {
    char buf[200];
    std::snprintf(buf, sizeof buf,
                  "the primary reflection %d %d %d (d = %.4f A) cannot reflect the wavelength "
                  "%.5g A: lambda / 2d = %.3f is above 1",
                  d.hkl[0], d.hkl[1], d.hkl[2], st->lattice.dp, longest, ratio);
    throw korva::Failure(Phase::kCrystalReport, {}, buf);
  }
  try {
    crystal_phase(*st, listing);
  } catch (const korva::Failure& f) {
    throw refused(f.phase, f.what());
  }
  return st;
}

std::vector<std::vector<float>> listed_estimates(const RunState& st) {
  // As korva's wavelength passes: the reference direction of the primary
  // (no UB matrix, psi counted from it) and the passes of the radiation.
  const std::array<float, 3> refdir =
      reference_direction(st.lattice, st.deck.hp, st.deck.kp, st.deck.lp);
  Workers workers(cpu_count());
  std::vector<std::vector<float>> passes;
  for (const TurnPass& p : turn_passes(st.radiation, st.deck, st.lattice, st.primary,
                                       st.extinction, refdir, 0.0f)) {
    passes.push_back(pass_estimates(st, p, workers));
  }
  return passes;
}

double listing_threshold(const std::vector<std::vector<float>>& estimates) {
  // The largest estimate that must not be listed, and the smallest of all.
  float above = 0.0f, smallest = 0.0f;
  bool too_many = false, any = false;
  for (const std::vector<float>& pass : estimates) {
    if (pass.size() > static_cast<size_t>(kListedEvents)) {
      above = too_many ? std::max(above, pass[kListedEvents]) : pass[kListedEvents];
      too_many = true;
    }
    if (!pass.empty()) {
      smallest = any ? std::min(smallest, pass.back()) : pass.back();
      any = true;
    }
  }
  if (!any) return kNoEventsThreshold;
  // The deck's number as korva reads it (a float) decides what is listed.
  const auto as_read = [](const TwoDigits& t) { return static_cast<float>(t.value()); };
  const TwoDigits lowest = two_digits(kLowestThreshold, true);
  TwoDigits t{};
  if (too_many) {
    t = above > kLowestThreshold ? two_digits(above, true) : lowest;
    while (!(as_read(t) > above)) t = step(t, 1);
  } else {
    if (!(smallest > kLowestThreshold)) return kLowestThreshold;
    t = two_digits(smallest, false);
    while (as_read(t) > smallest) t = step(t, -1);
  }
  return std::max(t.value(), kLowestThreshold);
}

int listed(const std::vector<float>& estimates, double threshold) {
  const float t = static_cast<float>(threshold);
  return static_cast<int>(
      std::count_if(estimates.begin(), estimates.end(), [t](float e) { return e >= t; }));
}

}  // namespace korva::cifdeck
