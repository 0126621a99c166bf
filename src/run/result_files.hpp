// The result files of a run, as the command line asks for them: the results
// document (JSON), the events table (CSV) and the interactive report (HTML).
// Like the diagram and the profile file, each appears complete or not at
// all. The document is written for a failed run too, saying how it failed;
// the events table and the report only for a complete run.
#pragma once

#include <iosfwd>

#include "core/staged_file.hpp"
#include "output/run_state.hpp"
#include "output/results.hpp"
#include "run/output_checks.hpp"

namespace korva {

struct ResultOutputs {
  StagedFile json;
  StagedFile csv;
  StagedFile html;
};

// Creates the temporaries of the requested files before the run starts, so
// that a name that cannot be written ends the run before its work. Returns
// false after a line on the error stream.
bool open_result_files(const ResultFiles& names, ResultOutputs& files, std::ostream& errors);

// Writes the requested files of a run that ended with `outcome` and
// finishes them (flushed, synced, closed) without putting them in place; the
// document is left out (with a line on the error stream) when it would
// overwrite an input or another output. Returns false after a line on the
// error stream when a file could not be written: the run has then failed,
// and only its document (which says so) is to be put in place.
bool stage_result_files(ResultOutputs& files, const ResultFiles& names, const RunState& st,
                        const FileNames& run_names, const StandardFiles& standard,
                        RunOutcome outcome, std::ostream& errors);

// Renames the finished files over their names: the events table and the
// report, then the document; only the document when `complete` is false.
// Returns false after a line on the error stream.
bool publish_result_files(ResultOutputs& files, bool complete, std::ostream& errors);

}  // namespace korva
