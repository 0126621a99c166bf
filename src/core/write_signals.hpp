// Writes that fail are failures of the run, not signals that end it: a
// write to a pipe whose reader has gone (SIGPIPE) and a write past the
// file-size limit (SIGXFSZ, `ulimit -f`) return their errors instead, EPIPE
// and EFBIG ("File too large"), so that the run says which output could not
// be written, ends with its status and removes its temporaries.
#pragma once

namespace korva {

void fail_writes_without_signals();

}  // namespace korva
