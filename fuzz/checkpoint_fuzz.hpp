// The checkpoint the checkpoint target opens, shared with the program that
// writes its seeds: its file name, fingerprint and number of items, and the
// first byte of an input, which says how its bytes become the file.
#pragma once

#include <cstdint>

namespace korva_fuzz {

inline constexpr const char* kCheckpointFile = "run.checkpoint";
inline constexpr std::uint64_t kCheckpointFingerprint = 0x6b6f72766166757aull;
inline constexpr int kCheckpointItems = 6;

// Bits of the input's first byte.
inline constexpr unsigned kSumsFixed = 1;     // every whole record's sum made right
inline constexpr unsigned kWindowItems = 2;   // the items are reflections of a window search,
                                              // else wavelengths of a map

}  // namespace korva_fuzz
