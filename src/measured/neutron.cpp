// The measured-data file of a neutron run, whatever its name's ending: the
// list form (list_form.hpp, six values a record). The reference reflections
// go through the neutron model (no absorption, no polarisation, one
// extinction component).
#include <string>

#include "core/record.hpp"
#include "measured/common.hpp"
#include "measured/list_form.hpp"
#include "measured/readers.hpp"

namespace korva {
namespace {

// The listing line of a usable reference reflection: A* is 1, p is not
// listed.
std::string reference_line(const meas::Reference& r) {
  static const rec::Layout k(R"(( " ", 3I3, F8.3, F10.0, F10.2, 2F7.3, F8.2, F8.3, F8.2, E10.2 ))");
  return k(r.h, r.k, r.l, r.theta, r.iw, r.f, 1.0f, r.lorentz, r.le * 1e4f, r.yp, r.t_ext, r.i0q);
}

}  // namespace

meas::ReadStatus neutron_list(const meas::ReaderInput& in, rec::RecordFile& file,
                              rec::RecordFile& /*deck*/, meas::Reading& out) {
  static const rec::Layout kHeading(
      R"(( /, "   h  k  l", 3X, "theta", 3X, "I*omega", 8X, "fc", 5X, "A*", 6X, "L", 1X, "ext-len", 2X, "y-prim", 3X, "t-ext", 6X, "I0*q", / ))");
  const meas::ListForm form{.model = meas::Instrument::neutron,
                            .polarisation = false,
                            .heading = &kHeading,
                            .line = reference_line,
                            .spelling = meas::Spelling::other};
  return meas::read_list(in, file, form, out);
}

}  // namespace korva
