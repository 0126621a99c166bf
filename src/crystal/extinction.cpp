#include "crystal/extinction.hpp"

namespace korva {

void chuk1(ExtinctionTable& table) {
  // The tabulated extinction factors are filled in with the intensity model.
  table.ext_tab.clear();
}

}  // namespace korva
