// Runs of a deck and what Python reads of their results.
#include <pybind11/numpy.h>

#include <cmath>
#include <limits>
#include <string>

#include "bindings.hpp"
#include "deck_dict.hpp"
#include "interruptible.hpp"
#include "korva/run.hpp"
#include "korva/writers.hpp"
#include "result_handle.hpp"
#include "text.hpp"

namespace korva_python {

namespace api = korva::api;

namespace {

py::array_t<float> float_array(const std::vector<float>& values) {
  py::array_t<float> out(static_cast<py::ssize_t>(values.size()));
  std::copy(values.begin(), values.end(), out.mutable_data());
  return out;
}

// The rows of the events table (--events-csv), pass by pass in the
// listing's order: pass, lambda, Hs, |Fs|, phis, THETAs, Hc, |Fc|, phic,
// THETAc, Ikorva, Iaufhe, p12, abs*, side, FWHM, BETA, PSI, azimuth.
py::list event_rows(const api::Result& r) {
  py::list rows;
  for (std::size_t p = 0; p < r.passes.size(); ++p) {
    const api::Pass& pass = r.passes[p];
    for (const api::Event& e : pass.events) {
      rows.append(py::make_tuple(
          static_cast<int>(p + 1), pass.lambda, e.hs[0], e.hs[1], e.hs[2], e.fs, e.phis, e.thetas,
          e.hc[0], e.hc[1], e.hc[2], e.fc, e.phic, e.thetac, e.ikorva, e.iaufhe, e.p12, e.abs_star,
          to_str(e.side), e.fwhm, e.beta, e.psi, e.azimuth));
    }
  }
  return rows;
}

// psi, calculated and measured of the profile grid (measured NaN where
// nothing was measured, all NaN without measured data); None for a run
// without a profile.
py::object profile_arrays(const api::Result& r) {
  if (!r.profile) return py::none();
  const api::Profile& profile = *r.profile;
  py::array_t<float> measured;
  if (profile.measured) {
    measured = float_array(*profile.measured);
  } else {
    measured = py::array_t<float>(static_cast<py::ssize_t>(profile.psi.size()));
    std::fill_n(measured.mutable_data(), profile.psi.size(), std::numeric_limits<float>::quiet_NaN());
  }
  return py::make_tuple(float_array(profile.psi), float_array(profile.calculated), measured,
                        profile.measured.has_value());
}

template <void (*write)(const api::Result&, const std::string&)>
void write_file(const ResultHandle& h, const std::string& path) {
  py::gil_scoped_release release;
  write(*h.result, path);
}

const char* message_kind(api::Message::Kind kind) {
  switch (kind) {
    case api::Message::Kind::information:
      return "information";
    case api::Message::Kind::warning:
      return "warning";
    case api::Message::Kind::error:
      return "error";
  }
  return "information";
}

}  // namespace

void bind_run(py::module_& m) {
  py::class_<ResultHandle>(m, "RunResult", "A run's result as the library keeps it (opaque).")
      .def("listing", [](const ResultHandle& h) { return to_str(h.result->listing); })
      .def("results_json",
           [](const ResultHandle& h) {
             std::string json;
             {
               py::gil_scoped_release release;
               json = api::results_json(*h.result);
             }
             return to_str(json);
           })
      .def("event_rows", [](const ResultHandle& h) { return event_rows(*h.result); })
      .def("profile", [](const ResultHandle& h) { return profile_arrays(*h.result); })
      .def("exit_status", [](const ResultHandle& h) { return h.result->exit_status; })
      .def("complete", [](const ResultHandle& h) { return h.result->status.complete; })
      .def("warnings", [](const ResultHandle& h) { return to_str_list(h.result->warnings); })
      .def("messages",
           [](const ResultHandle& h) {
             py::list out;
             for (const api::Message& msg : h.result->messages) {
               out.append(py::make_tuple(message_kind(msg.kind), to_str(msg.text)));
             }
             return out;
           })
      .def("write_listing", &write_file<&api::write_listing>, py::arg("path"))
      .def("write_diagram", &write_file<&api::write_diagram>, py::arg("path"))
      .def("write_profile", &write_file<&api::write_profile>, py::arg("path"))
      .def("write_results_json", &write_file<&api::write_results_json>, py::arg("path"))
      .def("write_events_csv", &write_file<&api::write_events_csv>, py::arg("path"))
      .def("write_report", &write_file<&api::write_report>, py::arg("path"));

  m.def(
      "simulate",
      [](py::handle deck_dict, int cpus) {
        const api::Deck deck = deck_from_dict(deck_dict);
        std::shared_ptr<api::Result> result;
        run_interruptibly([&](const std::atomic<bool>* cancel) {
          api::RunOptions options;
          options.cpus = cpus;
          options.cancel = cancel;
          result = std::make_shared<api::Result>(api::simulate(deck, options));
        });
        return ResultHandle{result};
      },
      py::arg("deck"), py::arg("cpus"),
      "Runs the deck of a dict on `cpus` CPUs (0: all); Ctrl-C cancels the run.");
}

}  // namespace korva_python
