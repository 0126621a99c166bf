#include "simulation/turn_events.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ostream>

#include "model/event_intensity.hpp"
#include "simulation/event_search.hpp"

namespace korva {

TurnEvents turn_events(const RunState& st, const TurnPass& pass, const SfTable* table,
                       float keep_from, Workers* workers) {
  const Lattice& lat = st.lattice;
  const Deck& deck = st.deck;
  const PassGeometry& g = pass.g;
  const SearchFrame frame = search_frame(lat, g, pass.refdir, deck.hp, deck.kp, deck.lp);
  const int hmax = index_limit(g.k, lat.a);
  const int kmax = index_limit(g.k, lat.b);
  const int lmax = index_limit(g.k, lat.c);
  const int nk = 2 * kmax + 1;
  const int nlines = (2 * hmax + 1) * nk;
  std::vector<TurnEvents> per_line(static_cast<std::size_t>(nlines));
  std::atomic<int> next{0};
  const auto search = [&](int) {
    SfWork work = st.sfwork;
    std::vector<LinePoint> pts;
    std::ostream discarded(nullptr);  // the messages of a structure factor left out
    for (int i = next.fetch_add(1); i < nlines; i = next.fetch_add(1)) {
      const int hs = i / nk - hmax, ks = i % nk - kmax;
      line_points(st, frame, g, pass.psid, lmax, hs, ks, table, work, pts);
      TurnEvents& out = per_line[static_cast<std::size_t>(i)];
      for (LinePoint& pt : pts) {
        ++out.points;
        Secondary& sec = pt.pg.sec;
        if (!pt.computed &&
            !single_structure_factors(st, work, hs, ks, pt.ls, sec, discarded)) {
          ++out.unusable;
          continue;
        }
        const EventIntensity ev = event_intensity(sec, g, pass.prim, deck, st.radiation, pass.primary);
        if (!std::isfinite(ev.e)) {
          ++out.unusable;
          continue;
        }
        if (!(std::fabs(ev.e) >= keep_from)) continue;
        const float psis[2] = {pt.pg.psi1, pt.pg.psi2};
        for (int sol = 0; sol < 2; ++sol) {
          TurnEvent& e = out.events.emplace_back();
          e.hs = {hs, ks, pt.ls};
          e.hc = {deck.hp - hs, deck.kp - ks, deck.lp - pt.ls};
          e.isol = sol + 1;
          e.psi = psis[sol];
          e.estimate = ev.e;
          e.ikorva = peak_rate(ev.ikorva, ev.fwhm);
          e.iaufhe = peak_rate(ev.iaufhe, ev.fwhm);
          e.fwhm = ev.fwhm;
          e.fs = sec.fs;
          e.fc = sec.fc;
          e.phis = sec.phis;
          e.phic = sec.phic;
        }
      }
    }
  };
  if (workers != nullptr) {
    workers->run(std::min(workers->size(), nlines), search);
  } else {
    search(0);
  }
  TurnEvents all;
  std::size_t n = 0;
  for (const TurnEvents& r : per_line) n += r.events.size();
  all.events.reserve(n);
  for (TurnEvents& r : per_line) {
    all.events.insert(all.events.end(), r.events.begin(), r.events.end());
    all.points += r.points;
    all.unusable += r.unusable;
    r = TurnEvents{};
  }
  return all;
}

}  // namespace korva
