// Planning (korva-plan in this process): psi-energy maps and free psi
// windows, each returning its results document and listing.
#include <pybind11/stl.h>

#include "bindings.hpp"
#include "deck_dict.hpp"
#include "interruptible.hpp"
#include "korva/plan.hpp"
#include "text.hpp"
#include "values.hpp"

namespace korva_python {

namespace api = korva::api;

namespace {

std::optional<api::Band> band(py::handle value, const std::string& what) {
  if (value.is_none()) return std::nullopt;
  const auto b = py::reinterpret_borrow<py::tuple>(value);
  api::Band out;
  out.from = number<double>(b[0], what + "[0]");
  out.to = number<double>(b[1], what + "[1]");
  out.steps = number<int>(b[2], what + "[2]");
  return out;
}

py::handle option(const py::dict& options, const char* key) {
  PyObject* value = PyDict_GetItemString(options.ptr(), key);
  if (value == nullptr) throw py::type_error(std::string("plan option \"") + key + "\" missing");
  return value;
}

py::tuple plan_result(const api::PlanResult& r) { return py::make_tuple(to_str(r.json), to_str(r.listing)); }

}  // namespace

void bind_plan(py::module_& m) {
  m.def(
      "plan_map",
      [](py::handle deck_dict, const py::dict& o) {
        const api::Deck deck = deck_from_dict(deck_dict);
        api::MapOptions options;
        options.energy = band(option(o, "energy"), "energy");
        options.wavelength = band(option(o, "wavelength"), "wavelength");
        for (const py::handle at : py::reinterpret_borrow<py::sequence>(option(o, "at"))) {
          options.at.push_back(number<double>(at, "at"));
        }
        options.threshold = from_str(option(o, "threshold"), "threshold");
        const py::handle hkl = option(o, "hkl");
        if (!hkl.is_none()) options.hkl = numbers<int, 3>(hkl, "hkl");
        options.radiation = from_str(option(o, "radiation"), "radiation");
        options.max_points = number<long long>(option(o, "max_points"), "max_points");
        options.cpus = number<int>(option(o, "cpus"), "cpus");
        api::PlanResult result;
        run_interruptibly([&](const std::atomic<bool>* cancel) {
          options.cancel = cancel;
          result = api::plan_map(deck, options);
        });
        return plan_result(result);
      },
      py::arg("deck"), py::arg("options"), "korva-plan map of a deck dict: (document, listing).");
  m.def(
      "plan_windows",
      [](py::handle deck_dict, const py::dict& o) {
        const api::Deck deck = deck_from_dict(deck_dict);
        api::WindowOptions options;
        for (const py::handle hkl : py::reinterpret_borrow<py::sequence>(option(o, "hkl"))) {
          options.hkl.push_back(numbers<int, 3>(hkl, "hkl"));
        }
        options.dmin = number<double>(option(o, "dmin"), "dmin");
        options.threshold = from_str(option(o, "threshold"), "threshold");
        options.width = number<double>(option(o, "width"), "width");
        options.radiation = from_str(option(o, "radiation"), "radiation");
        options.cpus = number<int>(option(o, "cpus"), "cpus");
        api::PlanResult result;
        run_interruptibly([&](const std::atomic<bool>* cancel) {
          options.cancel = cancel;
          result = api::plan_windows(deck, options);
        });
        return plan_result(result);
      },
      py::arg("deck"), py::arg("options"),
      "korva-plan windows of a deck dict: (document, listing).");
}

}  // namespace korva_python
