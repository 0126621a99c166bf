// Values of Python objects as korva's types, with a TypeError or ValueError
// that names the field (e.g. "deck.cell: expected 6 numbers, got 5") in
// place of pybind11's generic cast error.
#pragma once

#include <pybind11/pybind11.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <type_traits>

namespace korva_python {

namespace py = pybind11;

// A single-precision value as the double of its shortest decimal text
// (0.02f as 0.02, not 0.019999999552965164): what the deck says.
inline double decimal_value(float v) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text - 1, v).ptr;
  *end = '\0';
  return std::strtod(text, nullptr);
}

inline py::float_ decimal(float v) { return py::float_(decimal_value(v)); }

// The float a Python float stands for: the one whose decimal_value it is
// (rounding the double may miss it by one unit when the decimal lies next
// to the middle of two floats), else the double rounded.
inline float single(double d) {
  const float f = static_cast<float>(d);
  for (const float g : {f, std::nextafter(f, -HUGE_VALF), std::nextafter(f, HUGE_VALF)}) {
    if (decimal_value(g) == d) return g;
  }
  return f;
}

template <class T>
T number(py::handle value, const std::string& what) {
  if (PyUnicode_Check(value.ptr()) || PyBytes_Check(value.ptr()) || value.is_none()) {
    throw py::type_error(what + ": expected a number, got " +
                         std::string(py::str(py::type::of(value).attr("__name__"))));
  }
  try {
    if constexpr (std::is_same_v<T, float>) {
      return single(value.cast<double>());
    } else {
      return value.cast<T>();
    }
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
  for (const T& v : values) {
    if constexpr (std::is_same_v<T, float>) {
      out.append(decimal(v));
    } else {
      out.append(v);
    }
  }
  return out;
}

}  // namespace korva_python
