#include "measured/list_form.hpp"

namespace korva::meas {

ReadStatus read_list(const ReaderInput& in, rec::RecordFile& file, const ListForm& form,
                     Reading& out) {
  start_reader(out.measured);
  out.notes.push_back({NoteKind::kInformation, (*form.heading)()});
  PrimaryScan scan;
  for (;;) {
    int h = 0, k = 0, l = 0;
    float theta = 0, psi = 0, value = 0, pol = 0;
    const rec::FreeTarget v[] = {&h, &k, &l, &theta, &psi, &value, &pol};
    const int n = form.polarisation ? 7 : 6;
    // Value by value, so that a file that ends inside a record can say where.
    rec::FreeRead record(file);
    long long first = 0;
    int got = 0, status = 0;
    while (got < n && (status = record.get(v[got])) == 0) {
      if (got++ == 0) first = file.record();
    }
    if (status < 0) {
      if (got > 0) scan.cut = cut_text("a record", first, got, n, "values");
      break;
    }
    if (status > 0) {
      // An unreadable record is passed over; a failed file ends the reading.
      if (file.failure() != rec::ReadFailure::none) return ReadStatus::file_failed;
      continue;
    }
    if (is_primary(in.deck, h, k, l)) {
      primary_record(in.deck, scan, psi);
      primary_point(in.deck, out, scan, psi, value, 0.0f);
      continue;
    }
    Reference r{.h = h, .k = k, .l = l, .theta = theta, .iw = value, .pol = pol};
    const RefStatus rs = reference_reflection(in, form.model, r, out);
    if (rs == RefStatus::sf_error) return ReadStatus::structure_factor_failed;
    if (rs == RefStatus::ok) out.notes.push_back({NoteKind::kInformation, form.line(r)});
  }
  end_of_scan(in, scan, form.spelling, 0.0f, out);
  return ReadStatus::complete;
}

}  // namespace korva::meas
