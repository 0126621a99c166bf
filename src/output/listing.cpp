#include "output/listing.hpp"

#include <cmath>
#include <ostream>
#include <string_view>
#include <utility>

#include "core/constants.hpp"
#include "core/record.hpp"
#include "output/listed_event.hpp"
#include "output/profile_file.hpp"
#include "output/run_state.hpp"

namespace korva {

namespace {

// Ascending PSI by sweeps of neighbour exchanges until a sweep exchanges
// nothing; records of equal PSI keep their storage order.
void sort_by_psi(std::array<EventRecord, kMaxEvents>& evtab, int n) {
  bool exchanged = true;
  while (exchanged) {
    exchanged = false;
    for (int k = 0; k + 1 < n; ++k) {
      if (evtab[k].psi > evtab[k + 1].psi) {
        std::swap(evtab[k], evtab[k + 1]);
        exchanged = true;
      }
    }
  }
}

// The heading of a pass's event listing, its record groups in order.
// The title and the primary reflection h k l.
constexpr std::string_view kPassTitle =
    R"(/, /, 20X, "*** Multiple diffraction events ***", /, /, )"
    R"("           calculated for the primary reflection:", 3I3)";
// The pass's spectral line: its wavelength and deltalambda/lambda.
constexpr std::string_view kPassLine =
    R"(/, /, " wavelength        :", F8.5, /, " deltalambda/lambda:", F8.5)";
// The divergences of the primary beam, in and normal to the scattering plane.
constexpr std::string_view kPassDivergence =
    R"(/, /, " divergence of the primary beam", /, )"
    R"(" parallel to the scattering plane of the primary reflection:", F6.4, /, )"
    R"(" normal   to the scattering plane of the primary reflection:", F6.4)";
// The mosaic crystal: spread (degrees) and block radius (micrometres).
constexpr std::string_view kPassMosaic =
    R"(/, /, " mosaic spread (degrees)  :", F7.3, /, " mosaic block radius (mue):", F7.2)";
// The search: the largest indices, the reference direction and PsiD.
constexpr std::string_view kPassSearch =
    R"(/, " Maximum possible h, k, l  :", 3I5, /, " Reference direction       :", 3F5.1, 3X, )"
    R"(/, " Psi=0 difference between diffractometer and ", "reference direction: PsiD =", F8.2)";

void heading(const RunState& st, std::ostream& listing) {
  const Simulation& sim = st.simulation;
  const Deck& d = st.deck;
  static const rec::Layout k =
      rec::Layout::of_pieces({kPassTitle, kPassLine, kPassDivergence, kPassMosaic, kPassSearch});
  listing << k(d.hp, d.kp, d.lp, sim.geom.lambda, sim.geom.dlam, d.div_par, d.div_norm, d.eta, d.rb,
               sim.hmax, sim.kmax, sim.lmax, sim.refdir[0], sim.refdir[1], sim.refdir[2], sim.psid);
}

// The primary reflection of a pass and the heading of its events, its
// record groups in order.
// The primary's theta, interplanar spacing and structure factor.
constexpr std::string_view kPrimaryReflection =
    R"(/, /, " theta                of the primary reflection:", F7.2, /, )"
    R"(" Interplanar spacing  of the primary reflection:", F7.4, /, )"
    R"(" fcalc                of the primary reflection:", F7.2)";
// Its calculated intensity, and the measured one with its error and the psi
// interval it was measured in.
constexpr std::string_view kPrimaryIntensity =
    R"(/, " calculated intensity of the primary reflection:", F12.2, /, )"
    R"(" measured intensity   of the primary reflection:", F12.2, " +/- ", F8.2, 2X, )"
    R"("in the psi-interval:", 2F10.3)";
// Its phase, Lorentz factor, absorption factor and theta-scan width.
constexpr std::string_view kPrimaryFactors =
    R"(/, " phase                of the primary reflection:", F7.2, /, )"
    R"(" Lorentz-factor       of the primary reflection:", F7.2, /, )"
    R"(" absorption factor    of the primary reflection:", F7.2, /, )"
    R"(" FWHM (theta-scan)    of the primary reflection:", F7.3)";
// The Darwin width of the monochromator (degrees).
constexpr std::string_view kMonochromatorWidth =
    R"(/, " Darwin-width         of the monochromator     :", F7.5)";
// The listing threshold of the events (drumin).
constexpr std::string_view kEventThreshold =
    R"(/, /, /, " Multiple diffraction-events with intensity greater than", F10.4)";
// The column heads of the event lines: secondary and coupling reflection,
// the two intensities, p12, abs*, FWHM, BETA and PSI.
constexpr std::string_view kEventColumns =
    R"(/, /, 2(3X, "H", 3X, "K", 3X, "L", 6X, "F", 5X, "phi", 2X, "THETA"), 6X, "Ikorva", )"
    R"(6X, "Iaufhe", 3X, "p12", 1X, " abs*", 5X, 2X, "FWHM", 4X, "BETA", 4X, " PSI", /)";

void primary_block(const RunState& st, std::ostream& listing) {
  const Simulation& sim = st.simulation;
  const PassPrimary& p = sim.prim;
  const Radiation& rad = st.radiation;
  static const rec::Layout k =
      rec::Layout::of_pieces({kPrimaryReflection, kPrimaryIntensity, kPrimaryFactors,
                              kMonochromatorWidth, kEventThreshold, kEventColumns});
  const float darwin = kDegPerRad * rad.bw_m * std::tan(rad.theta_m);
  listing << k(sim.geom.thetap * kDegPerRad, st.lattice.dp, st.primary.fprim, p.ipcalc,
               sim.ipmeas_pass, sim.ipmerr_pass, st.deck.psiia, st.deck.psiie,
               st.primary.phase * kDegPerRad, p.lp, p.ap, (p.phiplus - p.phiminus) * kDegPerRad,
               darwin, st.deck.drumin);
}

void event_line(const EventRecord& r, std::ostream& listing) {
  static const rec::Layout k("( 2(3I4, F8.2, F7.1, F7.2), 2F12.2, 2F6.2, A5, F6.3, F8.2, F9.3 )");
  const ListedEvent e = listed_event(r);
  listing << k(e.hs[0], e.hs[1], e.hs[2], e.fs, e.phis, e.thetas, e.hc[0], e.hc[1], e.hc[2], e.fc,
               e.phic, e.thetac, e.ikorva, e.iaufhe, e.p12, e.abs_star, e.side, e.fwhm, e.beta,
               e.psi);
}

}  // namespace

bool event_listing(RunState& st, std::ostream& listing) {
  Simulation& sim = st.simulation;
  const Deck& d = st.deck;
  heading(st, listing);
  primary_block(st, listing);
  if (d.drumin > 0.0f) {
    sort_by_psi(sim.evtab, sim.nlist);
    for (int k = 0; k < sim.nlist; ++k) {
      const EventRecord& r = sim.evtab[k];
      if (sim.pass == 0) sim.geotab[k] = r.curve;
      if (is_listed(r, d.psia, d.psie, d.drumin)) event_line(r, listing);
    }
  }
  // The events of the whole turn, and Prager's count of the operative
  // reflections.
  static constexpr std::string_view kTurnEvents =
      R"~(/, /, " Number of events in a 360 degree scan", )~"
      R"~(" (extinct/non extinct)                    :", I7)~";
  static constexpr std::string_view kPragerCount =
      R"~(/, " Number of operative reflections (Prager formula)", 31X, ":", I7)~";
  static const rec::Layout kCounts = rec::Layout::of_pieces({kTurnEvents, kPragerCount});
  listing << kCounts(sim.nev360, sim.nprager);
  return true;
}

void scan_summary(RunState& st, FileNames& names, std::ostream& listing) {
  const Simulation& sim = st.simulation;
  const Measured& m = st.measured;
  const Output& out = st.output;
  const Deck& d = st.deck;
  const bool doublet = has_doublet(st.radiation.radtype);

  if (d.lmeas == 1) {
    // The psi offset of the fit, then the measured scan: its maximum, the
    // primary's intensity in its psi interval and the minimum, each with
    // its error (and psi), and the background.
    static constexpr std::string_view kPsiOffset =
        R"(/, /, " Deviation between calculated and measured psi    :", F8.3)";
    static constexpr std::string_view kMeasuredMaximum =
        R"(/, /, " Maximum background corrected measured intensity (cps)    :", F10.2, )"
        R"("  +/-  ", F7.2, " at psi =", F8.3)";
    static constexpr std::string_view kMeasuredPrimary =
        R"(/, " Measured I-prim                                 (cps)    :", F10.2, )"
        R"("  +/-  ", F7.2, " in the psi interval:", 2F10.3)";
    static constexpr std::string_view kMeasuredMinimum =
        R"(/, " Minimum background corrected measured intensity (cps)    :", F10.2, )"
        R"("  +/-  ", F7.2, " at psi =", F8.3)";
    static constexpr std::string_view kBackground =
        R"(/, " Background                                      (cps)    :", F10.2, /)";
    static const rec::Layout kMeasured = rec::Layout::of_pieces(
        {kPsiOffset, kMeasuredMaximum, kMeasuredPrimary, kMeasuredMinimum, kBackground});
    listing << kMeasured(out.dpsi, m.immax, m.immaxerr, m.psimmax, m.ipmeas, m.ipmerr, d.psiia,
                         d.psiie, m.immin, m.imminerr, m.psimmin, m.bkg);
  }

  // A steps-per-degree field of 0 or less put no event into the profile.
  if (d.zswin > 0.0f) {
    // The calculated profile: its maximum (and psi), the primary's
    // intensity, its minimum (and psi).
    static constexpr std::string_view kCalculatedMaximum =
        R"(/, " Maximum calculated intensity                    (cps)    :", F10.2, )"
        R"("    at psi =", F8.3)";
    static constexpr std::string_view kCalculatedPrimary =
        R"(/, " I-prim                                          (cps)    :", F10.2)";
    static constexpr std::string_view kCalculatedMinimum =
        R"(/, " Minimum calculated intensity                    (cps)    :", F10.2, )"
        R"("    at psi =", F8.3, /)";
    static const rec::Layout kCalculated =
        rec::Layout::of_pieces({kCalculatedMaximum, kCalculatedPrimary, kCalculatedMinimum});
    listing << kCalculated(sim.icmax, sim.psimax, sim.iprim, sim.icmin, sim.psimin);
  }

  // The scan: its psi range and its steps per degree.
  static constexpr std::string_view kScanRange =
      R"(" Scan calculated for", /, " psia                        :", F8.3, /, )"
      R"(" psie                        :", F8.3)";
  static constexpr std::string_view kScanSteps = R"(/, " number of steps per degree  :", F8.3)";
  static const rec::Layout kScan = rec::Layout::of_pieces({kScanRange, kScanSteps});
  static const rec::Layout kNnn(R"(( " phase shift interval factor :", I5 ))");
  listing << kScan(d.psia, d.psie, d.zsw) << kNnn(d.nnn);

  write_profile_file(st, names, listing);

  const float threshold = 0.01f * d.drumin;
  if (sim.nevt > 0 && sim.icmax > sim.icmin) {
    // The events of the scan above the threshold, of both lines of a doublet.
    static constexpr std::string_view kScanEvents =
        R"(/, /, " Number of multiple diffraction events in the 360 degree psi-scan")";
    static const rec::Layout kDoublet = rec::Layout::of_pieces(
        {kScanEvents, R"(/, " (K-alpha1 + K-alpha2) with intensity > ", E10.2, " : ", I10)"});
    static const rec::Layout kSingle =
        rec::Layout::of_pieces({kScanEvents, R"(/, " with intensity > ", E10.2, " : ", I10)"});
    listing << (doublet ? kDoublet : kSingle)(threshold, sim.nevt);
  } else {
    // No event above the threshold: nothing to draw.
    static const rec::Layout kNone = rec::Layout::of_pieces(
        {R"(/, /, " The number of multiple diffraction events with intensities > 0.01 times )"
         R"(drumin is zero!")",
         R"(/, " No graphical output is produced.")",
         R"(/, " Please decrease drumin on the seventh input line")"});
    listing << kNone();
  }
}

}  // namespace korva
