// The primary reflection and the crystal report: the Ewald-sphere check, the
// primary structure factor, the lattice, scattering factors or lengths,
// F(000), the atoms, density and absorption.
#pragma once

#include <iosfwd>

#include "core/state.hpp"

namespace korva {

// Runs the whole stretch in its order, leaving st.primary filled. Returns
// false after the message that ends the run.
bool crystal_report(RunState& st, std::ostream& listing);

// The primary's structure factor (st.primary.fprim, phase, phase_deg) at
// st.primary.stl: computed unless the deck gives it (F on line 10), the phase
// 0 for an amplitude below 0.001. False after the message of a structure
// factor that cannot be computed.
bool primary_amplitude(RunState& st, std::ostream& listing);

// The primary's amplitude scale and the crystal's absorption as the crystal
// report finds them, at the wavelength lambda in place of the deck's (with
// the deck's f' and f''), for a run already reported: p is st.primary with
// fscale, mu and mu R for lambda. False where the dispersion terms' F(000)
// cannot be computed.
bool primary_at_wavelength(const RunState& st, float lambda, SfWork& work, Primary& p);

}  // namespace korva
