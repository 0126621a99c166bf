// Values of Python objects as korva's types, with a TypeError or ValueError
// that names the field (e.g. "deck.cell: expected 6 numbers, got 5") in
// place of pybind11's generic cast error.
#pragma once

#include <pybind11/pybind11.h>

#include <array>
#include <cstddef>
#include <string>

namespace korva_python {

namespace py = pybind11;

template <class T>
T number(py::handle value, const std::string& what) {
  if (PyUnicode_Check(value.ptr()) || PyBytes_Check(value.ptr()) || value.is_none()) {
    throw py::type_error(what + ": expected a number, got " +
                         std::string(py::str(py::type::of(value).attr("__name__"))));
  }
  try {
    return value.cast<T>();
  } catch (const py::cast_error&) {
    throw py::type_error(what + ": expected " + (std::is_integral_v<T> ? "an integer" : "a number") +
                         ", got " + std::string(py::repr(value)));
  }
}

// A sequence of exactly N numbers.
template <class T, std::size_t N>
std::array<T, N> numbers(py::handle value, const std::string& what) {
  if (!py::isinstance<py::sequence>(value) || PyUnicode_Check(value.ptr())) {
    throw py::type_error(what + ": expected a sequence of " + std::to_string(N) + " numbers, got " +
                         std::string(py::str(py::type::of(value).attr("__name__"))));
  }
  const auto seq = py::reinterpret_borrow<py::sequence>(value);
  if (seq.size() != N) {
    throw py::value_error(what + ": expected " + std::to_string(N) + " numbers, got " +
                          std::to_string(seq.size()));
  }
  std::array<T, N> out{};
  for (std::size_t i = 0; i < N; ++i) {
    out[i] = number<T>(seq[i], what + "[" + std::to_string(i) + "]");
  }
  return out;
}

template <class T, std::size_t N>
py::list as_list(const std::array<T, N>& values) {
  py::list out;
  for (const T& v : values) out.append(v);
  return out;
}

}  // namespace korva_python
