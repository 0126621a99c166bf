// korva's public errors: what a call of the library throws when it cannot
// give its value. A run that ends through korva's failure exit throws
// RunError (DeckError when the failure names a deck line), holding the
// failed run's result (listing, results document) as the program would have
// written them; a run stopped through its cancel flag throws Cancelled.
// Every other failure of the library (a file that cannot be written or
// read, a value that cannot be written into its deck field) is a RunError
// without a result.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

namespace korva::api {

struct Result;

// The base of every error the library throws.
struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A run or an output that failed. what() is the one line korva writes on
// standard error after "korva: the run failed: " (or after "korva: " for a
// file), exit_status the program's status (1).
struct RunError : Error {
  RunError(const std::string& message, int exit_status = 1,
           std::shared_ptr<const Result> result = nullptr);
  int exit_status = 1;
  // The failed run as korva ended it: its listing with the message, its
  // results document; null when the failure came before or after a run
  // (a deck that could not be read, a file of a writer).
  std::shared_ptr<const Result> result;
};

// A deck that korva refuses: its message (what() as above), the deck line
// at fault as the deck describes its lines ("9", "7a"; "" when korva names
// none) and the hint korva writes as the second line on standard error
// (without its "korva: " prefix; "" for none), e.g.
//   deck line 7: "227. 1 1": value 1 (sgno) "227.": an integer is written
//   without a decimal point
struct DeckError : RunError {
  DeckError(const std::string& message, std::string line, std::string hint,
            std::shared_ptr<const Result> result = nullptr);
  std::string line;
  std::string hint;
};

// A run stopped through RunOptions::cancel. Nothing of it remains: no
// temporary file, no output.
struct Cancelled : Error {
  Cancelled();
};

}  // namespace korva::api
