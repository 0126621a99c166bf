// Why the measured scan of a data file was not used: the listing says "The
// scan file is missing, or ..." (or, where no format reads the file,
// nothing), and the run goes on without the comparison. The reason in the
// words of standard error.
#pragma once

#include <string>

#include "core/radiation_kind.hpp"
#include "core/state.hpp"
#include "measured/common.hpp"

namespace korva::meas {

enum class Unused {
  no_primary,    // the file holds no record of the primary reflection
  outside_scan,  // its records of the primary lie outside the scan
  not_usable,    // its records of the primary inside the scan are not usable
  no_format,     // no format reads measured data of the run's radiation
};

// The reason when a reader stored no point of the primary.
Unused unused_reason(const PrimaryScan& scan);

// The reason as standard error says it, with the primary and the scan of
// the deck, the run's radiation and what the reader found of the primary.
std::string unused_text(Unused why, const Deck& d, RadiationKind kind, const PrimaryScan& scan);

}  // namespace korva::meas
