// The crystal report in the listing: the warning of provisional results,
// the direct and reciprocal lattice, the scattering factors (or lengths) of
// the atom types, F(000), the atoms' positions and temperature parameters,
// the absorption's warnings, the density and the absorption coefficient, as
// crystal/report found them.
#pragma once

#include <ostream>

#include "core/crystal.hpp"
#include "crystal/report.hpp"

namespace korva {

// The report's records, from the report, the run's lattice and the crystal
// (its types' f tables filled by the report). The records of a report that
// ends in its failure stop after the density; the failure's own records
// are the run's to print.
void write_crystal_report(const CrystalReport& report, const Crystal& crystal,
                          const Lattice& lattice, std::ostream& listing);

}  // namespace korva
