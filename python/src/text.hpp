// Text between korva and Python: korva's strings are bytes (a deck's title
// and file names as the file has them); they become Python str decoded as
// UTF-8 with bytes that are not UTF-8 kept as surrogates (surrogateescape,
// as Python keeps undecodable file names), and go back the same way, so
// that every byte of a deck survives the round trip.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <vector>

namespace korva_python {

namespace py = pybind11;

py::str to_str(const std::string& bytes);
std::string from_str(py::handle text, const char* what);
py::list to_str_list(const std::vector<std::string>& texts);

}  // namespace korva_python
