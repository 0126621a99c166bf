// The one-page PostScript diagram of the psi scan.
#pragma once

#include <iosfwd>

#include "output/run_state.hpp"

namespace korva {

// Draws the diagram into st.output.ps: the calculated scan and, with
// measured data, the measured scan shifted by the fitted offset; the
// psi-lambda panel of the first pass's stored events with its psi axis; the
// title, the text block of run parameters and the legend. A positive
// iplotmax is the upper end of both intensity axes. The run's results are
// left as they are; the listing receives the message of a number too large
// for its field.
void uplot(RunState& st, std::ostream& listing);

}  // namespace korva
