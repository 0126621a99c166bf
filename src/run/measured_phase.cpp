#include "run/measured_phase.hpp"

#include <ostream>
#include <utility>

#include "measured/scale.hpp"
#include "output/run_state.hpp"
#include "output/time_report.hpp"
#include "run/listed_notes.hpp"
#include "run/phase_inputs.hpp"

namespace korva {

void measured_phase(RunState& st, const FileNames& names, rec::RecordFile& deck,
                    std::ostream& listing) {
  const meas::ReaderInput in = reader_input(st);
  MeasuredData data = measured_data(in, names.measfile, deck, st.scans.imeas);
  st.measured = std::move(data.measured);
  st.radiation.i0 = data.i0;
  if (!data.scan_used) st.deck.lmeas = 0;
  list_notes(data.notes, st.control, listing);
  time_report(st.control.timer, listing);
}

}  // namespace korva
