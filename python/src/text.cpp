#include "text.hpp"

namespace korva_python {

py::str to_str(const std::string& bytes) {
  PyObject* text = PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()),
                                        "surrogateescape");
  if (text == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(text);
}

std::string from_str(py::handle text, const char* what) {
  if (!PyUnicode_Check(text.ptr())) {
    throw py::type_error(std::string(what) + ": expected a str, got " +
                         std::string(py::str(py::type::of(text).attr("__name__"))));
  }
  PyObject* bytes = PyUnicode_AsEncodedString(text.ptr(), "utf-8", "surrogateescape");
  if (bytes == nullptr) throw py::error_already_set();
  const auto owned = py::reinterpret_steal<py::bytes>(bytes);
  return std::string(owned);
}

py::list to_str_list(const std::vector<std::string>& texts) {
  py::list out;
  for (const std::string& t : texts) out.append(to_str(t));
  return out;
}

}  // namespace korva_python
