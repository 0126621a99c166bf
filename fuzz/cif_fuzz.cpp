// korva-deck's input, the CIF: the fuzz input (after its first byte) is
// written as a CIF file of the private folder and converted by korva-deck's
// own conversion (make_deck_from_file: gemmi's reader, the setting, the
// atoms, the deck read back by korva's deck reader, lattice set-up and
// crystal report), then written as the deck's text. The listing threshold is
// given, so that the event search of the passes is not run. The first byte
// chooses the radiation (Cu, Mo, neutrons, synchrotron: bits 0 and 1), the
// table's setting (bit 2) and neutral atoms (bit 3).
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "cifdeck/cifdeck.hpp"
#include "fuzz_common.hpp"

namespace {

constexpr const char* kCifFile = "in.cif";

korva::cifdeck::Options options(unsigned flags) {
  using korva::cifdeck::Radiation;
  korva::cifdeck::Options opt;
  opt.cif_path = kCifFile;
  opt.threshold = 1.0;
  switch (flags & 3u) {
    case 0:
      opt.radiation = Radiation::kTube;
      opt.tube = "Cu";
      break;
    case 1:
      opt.radiation = Radiation::kTube;
      opt.tube = "Mo";
      break;
    case 2:
      opt.radiation = Radiation::kNeutron;
      opt.wavelength = 1.0;
      break;
    default:
      opt.radiation = Radiation::kSynchrotron;
      opt.wavelength = 1.275;
      opt.mono = {5.4309, 1, 1, 1, 59.0};
      opt.mono_given = true;
      break;
  }
  opt.radiation_given = true;
  opt.table_setting = (flags & 4u) != 0;
  opt.neutral = (flags & 8u) != 0;
  return opt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  korva_fuzz::enter_work_folder();
  korva_fuzz::put_file(kCifFile, std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  try {
    const korva::cifdeck::Deck deck = korva::cifdeck::make_deck_from_file(options(data[0]));
    (void)korva::cifdeck::format_deck(deck);
  } catch (const std::exception&) {
    // refused, as korva-deck refuses it (its message on standard error)
  }
  return 0;
}
