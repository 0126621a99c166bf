// One measured-data file form: the fixed deck of the matching end-to-end case
// (KORVA_FUZZ_DECK, whose line 12 names KORVA_FUZZ_DATA) and the fuzz input as
// that data file; korva() runs in-process in an empty private folder.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_common.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string deck = korva_fuzz::slurp(KORVA_FUZZ_DECK);
  korva_fuzz::fresh_work_folder();
  korva_fuzz::put_file(KORVA_FUZZ_DATA,
                       std::string_view(reinterpret_cast<const char*>(data), size));
  korva_fuzz::run_deck(deck);
  return 0;
}
