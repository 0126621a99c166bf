// The result of one item of a planning run (a wavelength of a map, a
// reflection of a window search) as bytes and back: what a rank sends to the
// one that writes the outputs, and what a checkpoint keeps. The bytes are
// the values themselves (this program on this machine reads them back), so
// that a result read back is the result computed, to the bit.
#pragma once

#include <string>
#include <string_view>

#include "plan/psi_map.hpp"
#include "plan/psi_windows.hpp"

namespace korva::plan {

std::string encode(const MapItem& item);
std::string encode(const ReflectionWindows& r);

// Throws a Failure for bytes that are not a whole result.
void decode(std::string_view bytes, MapItem& item);
void decode(std::string_view bytes, ReflectionWindows& r);

}  // namespace korva::plan
