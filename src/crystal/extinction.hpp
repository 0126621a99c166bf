// Extinction factor of a sphere: the table is filled once, as the first
// action of a run.
#pragma once

#include <vector>

namespace korva {

struct ExtinctionTable {
  std::vector<float> ext_tab;  // 301 rows x 19 columns
};

void chuk1(ExtinctionTable& table);

}  // namespace korva
