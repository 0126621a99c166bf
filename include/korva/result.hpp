// The result of a korva run as a typed value: everything the results
// document (--results, docs/results.schema.json) holds (the deck's values as
// the run took them, the crystal report, every wavelength pass with its
// primary and listed events, the scan summary, the profile, the psi-lambda
// curves, how the run ended), the listing as the program writes it, the
// listing's messages in order and what standard error said. The writers of
// korva/writers.hpp make the program's files from it, byte for byte.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "korva/run_values.hpp"

namespace korva::api {

// One message of the listing, in the listing's order, with its exact text.
struct Message {
  enum class Kind { information, warning, error } kind = Kind::information;
  std::string text;
};

// What the run keeps for the writers (opaque): the diagram, the profile
// file and the document as the program writes them.
struct RunRecord;

struct Result : RunValues {
  std::string version;  // korva's version
  int format = 0;       // the results document's layout version

  std::string listing;   // the listing, byte for byte the program's standard output
  int exit_status = 0;   // the program's exit status
  std::vector<Message> messages;      // the listing's messages, in order
  std::vector<std::string> warnings;  // standard error's warnings, without "korva: warning: "

  std::shared_ptr<const RunRecord> record;
};

}  // namespace korva::api
