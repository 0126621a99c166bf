// A run's result as Python holds it (opaque to Python; korva.Result in
// korva/_result.py reads it).
#pragma once

#include <pybind11/pybind11.h>

#include <memory>

#include "korva/result.hpp"

namespace korva_python {

namespace py = pybind11;

struct ResultHandle {
  std::shared_ptr<const korva::api::Result> result;
};

}  // namespace korva_python
