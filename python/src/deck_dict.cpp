#include "deck_dict.hpp"

#include <string>
#include <utility>

#include "bindings.hpp"
#include "text.hpp"
#include "values.hpp"

namespace korva_python {

namespace api = korva::api;

namespace {

// The entry `key` of a dict korva.Deck made.
py::handle entry(py::handle dict, const char* key, const std::string& what) {
  if (!PyDict_Check(dict.ptr())) {
    throw py::type_error(what + ": expected a dict");
  }
  PyObject* value = PyDict_GetItemString(dict.ptr(), key);
  if (value == nullptr) throw py::type_error(what + ": no entry \"" + key + "\"");
  return value;
}

template <class T>
T number_at(py::handle dict, const char* key, const std::string& what) {
  return number<T>(entry(dict, key, what), what + "." + key);
}

template <class T, std::size_t N>
std::array<T, N> numbers_at(py::handle dict, const char* key, const std::string& what) {
  return numbers<T, N>(entry(dict, key, what), what + "." + key);
}

std::string text_at(py::handle dict, const char* key, const std::string& what) {
  return from_str(entry(dict, key, what), (what + "." + key).c_str());
}

// The entries of a list (any sequence but a str), each named by its index.
template <class F>
void each(py::handle value, const std::string& what, F&& take) {
  if (!py::isinstance<py::sequence>(value) || PyUnicode_Check(value.ptr())) {
    throw py::type_error(what + ": expected a list");
  }
  const auto seq = py::reinterpret_borrow<py::sequence>(value);
  for (std::size_t i = 0; i < seq.size(); ++i) {
    take(seq[i], what + "[" + std::to_string(i) + "]");
  }
}

std::vector<std::string> texts(py::handle value, const std::string& what) {
  std::vector<std::string> out;
  each(value, what, [&](py::handle t, const std::string& w) { out.push_back(from_str(t, w.c_str())); });
  return out;
}

}  // namespace

py::dict deck_to_dict(const api::Deck& deck) {
  py::dict beam;
  beam["divergence_parallel"] = decimal(deck.beam.divergence_parallel);
  beam["divergence_normal"] = decimal(deck.beam.divergence_normal);
  beam["crystal_radius"] = decimal(deck.beam.crystal_radius);
  beam["block_radius"] = decimal(deck.beam.block_radius);
  beam["mosaic_spread"] = decimal(deck.beam.mosaic_spread);

  py::object symmetry = py::none();
  if (deck.symmetry) {
    py::list operators;
    for (const api::SymmetryOperator& op : deck.symmetry->operators) {
      py::list rows;
      for (const auto& row : op.r) rows.append(as_list(row));
      py::dict o;
      o["t"] = as_list(op.t);
      o["r"] = rows;
      operators.append(o);
    }
    py::dict s;
    s["centric"] = deck.symmetry->centric;
    s["operators"] = operators;
    symmetry = s;
  }

  py::list types;
  for (const api::AtomType& t : deck.atom_types) {
    py::dict o;
    o["symbol"] = to_str(t.symbol);
    o["f_prime"] = decimal(t.f_prime);
    o["f_double_prime"] = decimal(t.f_double_prime);
    o["u_ij"] = t.u_ij;
    types.append(o);
  }
  py::list atoms;
  for (const api::Atom& a : deck.atoms) {
    py::dict o;
    o["type"] = a.type;
    o["occupancy"] = decimal(a.occupancy);
    o["xyz"] = as_list(a.xyz);
    o["b"] = as_list(a.b);
    atoms.append(o);
  }
  py::dict primary;
  primary["hkl"] = as_list(deck.primary.hkl);
  primary["f"] = decimal(deck.primary.f);
  primary["phase"] = decimal(deck.primary.phase);
  primary["psi_interval"] = as_list(deck.primary.psi_interval);

  py::dict d;
  d["title"] = to_str(deck.title);
  d["diagram_file"] = to_str(deck.diagram_file);
  d["cell"] = as_list(deck.cell);
  d["radiation"] = to_str(deck.radiation);
  d["beam"] = beam;
  d["psi_range"] = as_list(deck.psi_range);
  d["steps_per_degree"] = decimal(deck.steps_per_degree);
  d["phase_interval_factor"] = deck.phase_interval_factor;
  d["threshold"] = decimal(deck.threshold);
  d["plot_max"] = decimal(deck.plot_max);
  d["space_group"] = deck.space_group;
  d["symmetry"] = symmetry;
  d["atom_types"] = types;
  d["atoms"] = atoms;
  d["primary"] = primary;
  d["ub"] = deck.ub ? py::object(as_list(*deck.ub)) : py::object(py::none());
  d["measured_file"] = to_str(deck.measured_file);
  d["warnings"] = to_str_list(deck.warnings);
  d["notes"] = to_str_list(deck.notes);
  d["source"] = deck.source ? py::cast(DeckSourceHandle{deck.source}) : py::object(py::none());
  return d;
}

api::Deck deck_from_dict(py::handle d) {
  const std::string w = "deck";
  api::Deck deck;
  deck.title = text_at(d, "title", w);
  deck.diagram_file = text_at(d, "diagram_file", w);
  deck.cell = numbers_at<float, 6>(d, "cell", w);
  deck.radiation = text_at(d, "radiation", w);

  const py::handle beam = entry(d, "beam", w);
  const std::string wb = w + ".beam";
  deck.beam.divergence_parallel = number_at<float>(beam, "divergence_parallel", wb);
  deck.beam.divergence_normal = number_at<float>(beam, "divergence_normal", wb);
  deck.beam.crystal_radius = number_at<float>(beam, "crystal_radius", wb);
  deck.beam.block_radius = number_at<float>(beam, "block_radius", wb);
  deck.beam.mosaic_spread = number_at<float>(beam, "mosaic_spread", wb);

  deck.psi_range = numbers_at<float, 2>(d, "psi_range", w);
  deck.steps_per_degree = number_at<float>(d, "steps_per_degree", w);
  deck.phase_interval_factor = number_at<int>(d, "phase_interval_factor", w);
  deck.threshold = number_at<float>(d, "threshold", w);
  deck.plot_max = number_at<float>(d, "plot_max", w);
  deck.space_group = number_at<int>(d, "space_group", w);

  const py::handle symmetry = entry(d, "symmetry", w);
  if (!symmetry.is_none()) {
    const std::string ws = w + ".symmetry";
    api::SymmetryLines lines;
    lines.centric = number_at<int>(symmetry, "centric", ws);
    each(entry(symmetry, "operators", ws), ws + ".operators", [&](py::handle o, const std::string& wo) {
      api::SymmetryOperator op;
      op.t = numbers_at<float, 3>(o, "t", wo);
      const py::handle r = entry(o, "r", wo);
      std::size_t i = 0;
      each(r, wo + ".r", [&](py::handle row, const std::string& wr) {
        if (i < 3) op.r[i] = numbers<float, 3>(row, wr);
        ++i;
      });
      if (i != 3) throw py::value_error(wo + ".r: expected 3 rows, got " + std::to_string(i));
      lines.operators.push_back(op);
    });
    deck.symmetry = std::move(lines);
  }

  each(entry(d, "atom_types", w), w + ".atom_types", [&](py::handle t, const std::string& wt) {
    api::AtomType type;
    type.symbol = text_at(t, "symbol", wt);
    type.f_prime = number_at<float>(t, "f_prime", wt);
    type.f_double_prime = number_at<float>(t, "f_double_prime", wt);
    type.u_ij = number_at<int>(t, "u_ij", wt);
    deck.atom_types.push_back(type);
  });
  each(entry(d, "atoms", w), w + ".atoms", [&](py::handle a, const std::string& wa) {
    api::Atom atom;
    atom.type = number_at<int>(a, "type", wa);
    atom.occupancy = number_at<float>(a, "occupancy", wa);
    atom.xyz = numbers_at<float, 3>(a, "xyz", wa);
    atom.b = numbers_at<float, 6>(a, "b", wa);
    deck.atoms.push_back(atom);
  });

  const py::handle primary = entry(d, "primary", w);
  const std::string wp = w + ".primary";
  deck.primary.hkl = numbers_at<int, 3>(primary, "hkl", wp);
  deck.primary.f = number_at<float>(primary, "f", wp);
  deck.primary.phase = number_at<float>(primary, "phase", wp);
  deck.primary.psi_interval = numbers_at<float, 2>(primary, "psi_interval", wp);

  const py::handle ub = entry(d, "ub", w);
  if (!ub.is_none()) deck.ub = numbers<float, 9>(ub, w + ".ub");
  deck.measured_file = text_at(d, "measured_file", w);
  deck.warnings = texts(entry(d, "warnings", w), w + ".warnings");
  deck.notes = texts(entry(d, "notes", w), w + ".notes");

  const py::handle source = entry(d, "source", w);
  if (!source.is_none()) deck.source = source.cast<const DeckSourceHandle&>().source;
  return deck;
}

void bind_deck(py::module_& m) {
  py::class_<DeckSourceHandle>(m, "DeckSource",
                               "The text a deck was read from (opaque): the lines left unchanged "
                               "are written back as read.")
      .def("__copy__", [](py::object self) { return self; })
      .def("__deepcopy__", [](py::object self, py::handle) { return self; });

  m.def(
      "read_deck_file",
      [](const std::string& path) {
        api::Deck deck;
        {
          py::gil_scoped_release release;
          deck = api::read_deck_file(path);
        }
        return deck_to_dict(deck);
      },
      py::arg("path"), "The deck of the file `path` (bytes, os.fsencode) as a dict.");
  m.def(
      "read_deck_text",
      [](py::handle text) {
        const std::string bytes = from_str(text, "text");
        api::Deck deck;
        {
          py::gil_scoped_release release;
          deck = api::read_deck_text(bytes);
        }
        return deck_to_dict(deck);
      },
      py::arg("text"), "The deck of `text` as a dict.");
  m.def(
      "deck_to_text",
      [](py::handle d) {
        const api::Deck deck = deck_from_dict(d);
        std::string text;
        {
          py::gil_scoped_release release;
          text = api::to_text(deck);
        }
        return to_str(text);
      },
      py::arg("deck"), "The deck of a dict as korva's text.");
}

}  // namespace korva_python
