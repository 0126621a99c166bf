// Decks from structure files (korva-deck in this process).
#include "bindings.hpp"
#include "deck_dict.hpp"
#include "korva/cif.hpp"
#include "text.hpp"
#include "values.hpp"

namespace korva_python {

namespace api = korva::api;

namespace {

// The options korva.deck_from_cif was given (the others keep korva-deck's
// defaults).
api::CifOptions cif_options(const py::dict& o) {
  api::CifOptions c;
  const auto given = [&](const char* key) -> py::handle {
    PyObject* value = PyDict_GetItemString(o.ptr(), key);
    return value == nullptr || value == Py_None ? py::handle() : py::handle(value);
  };
  if (auto v = given("block")) c.block = from_str(v, "block");
  if (auto v = given("wavelength")) c.wavelength = number<double>(v, "wavelength");
  if (auto v = given("dlam")) c.dlam = number<double>(v, "dlam");
  if (auto v = given("beam")) c.beam = number<int>(v, "beam");
  if (auto v = given("monochromator")) c.monochromator = numbers<double, 5>(v, "monochromator");
  if (auto v = given("lines")) c.lines = numbers<double, 6>(v, "lines");
  if (auto v = given("divergence")) c.divergence = numbers<double, 2>(v, "divergence");
  if (auto v = given("radius")) c.radius = number<double>(v, "radius");
  if (auto v = given("block_radius")) c.block_radius = number<double>(v, "block_radius");
  if (auto v = given("mosaic")) c.mosaic = number<double>(v, "mosaic");
  if (auto v = given("psi")) c.psi = numbers<double, 2>(v, "psi");
  if (auto v = given("steps")) c.steps = number<double>(v, "steps");
  if (auto v = given("nnn")) c.nnn = number<int>(v, "nnn");
  if (auto v = given("threshold")) c.threshold = number<double>(v, "threshold");
  if (auto v = given("plot_max")) c.plot_max = number<double>(v, "plot_max");
  if (auto v = given("primary_psi")) c.primary_psi = numbers<double, 2>(v, "primary_psi");
  if (auto v = given("diagram_file")) c.diagram_file = from_str(v, "diagram_file");
  if (auto v = given("title")) c.title = from_str(v, "title");
  if (auto v = given("origin")) c.origin = number<int>(v, "origin");
  if (auto v = given("space_group")) c.space_group = from_str(v, "space_group");
  if (auto v = given("table_setting")) c.table_setting = v.cast<bool>();
  if (auto v = given("neutral")) c.neutral = v.cast<bool>();
  if (auto v = given("no_water")) c.no_water = v.cast<bool>();
  return c;
}

}  // namespace

void bind_cif(py::module_& m) {
  m.def(
      "deck_from_cif",
      [](const std::string& path, py::handle hkl, py::handle radiation, const py::dict& options) {
        const std::array<int, 3> h = numbers<int, 3>(hkl, "hkl");
        const std::string r = from_str(radiation, "radiation");
        const api::CifOptions c = cif_options(options);
        api::Deck deck;
        {
          py::gil_scoped_release release;
          deck = api::deck_from_cif(path, h, r, c);
        }
        return deck_to_dict(deck);
      },
      py::arg("path"), py::arg("hkl"), py::arg("radiation"), py::arg("options"),
      "korva-deck's deck of a structure file (path as bytes) as a dict.");
}

}  // namespace korva_python
