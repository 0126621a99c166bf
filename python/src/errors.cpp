// korva's errors as Python's: korva::api::DeckError as korva.DeckError (a
// ValueError), RunError and every other error of the library as
// korva.RunError (a RuntimeError), both holding the failed run's result when
// there is one; a cancelled run as KeyboardInterrupt. The classes are
// korva/_errors.py's.
#include "bindings.hpp"

#include <exception>

#include "korva/errors.hpp"
#include "result_handle.hpp"
#include "text.hpp"

namespace korva_python {

namespace api = korva::api;

namespace {

py::object failed_result(const std::shared_ptr<const api::Result>& result) {
  return result ? py::cast(ResultHandle{result}) : py::object(py::none());
}

py::object error_type(const char* name) {
  return py::module_::import("korva._errors").attr(name);
}

void raise(const py::object& error) {
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
}

}  // namespace

void bind_errors(py::module_&) {
  py::register_local_exception_translator([](std::exception_ptr thrown) {
    try {
      if (thrown) std::rethrow_exception(thrown);
    } catch (const api::DeckError& e) {
      raise(error_type("DeckError")(to_str(e.what()), to_str(e.line), to_str(e.hint),
                              failed_result(e.result), e.exit_status));
    } catch (const api::RunError& e) {
      raise(error_type("RunError")(to_str(e.what()), failed_result(e.result), e.exit_status));
    } catch (const api::Cancelled&) {
      PyErr_SetNone(PyExc_KeyboardInterrupt);
    } catch (const api::Error& e) {
      raise(error_type("RunError")(to_str(e.what()), py::none(), 1));
    }
  });
}

}  // namespace korva_python
