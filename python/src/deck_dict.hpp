// A deck between korva::api::Deck and the plain dict that korva.Deck
// (korva/_deck.py) is made from and turned back into: the deck's lines as
// nested dicts and lists of Python numbers and str, and the text the deck
// was read from as an opaque handle ("source"), so that the lines left
// unchanged are written back as read.
#pragma once

#include <pybind11/pybind11.h>

#include <memory>

#include "korva/deck.hpp"

namespace korva_python {

namespace py = pybind11;

// The text a deck was read from, as Python holds it (opaque, immutable).
struct DeckSourceHandle {
  std::shared_ptr<const korva::api::DeckSource> source;
};

py::dict deck_to_dict(const korva::api::Deck& deck);
// Raises TypeError or ValueError naming the field that does not fit.
korva::api::Deck deck_from_dict(py::handle deck);

}  // namespace korva_python
