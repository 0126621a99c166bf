#include "gemmi_peer.hpp"

#include <algorithm>
#include <chrono>
#include <complex>
#include <gemmi/it92.hpp>
#include <gemmi/sfcalc.hpp>
#include <gemmi/small.hpp>
#include <gemmi/symmetry.hpp>

namespace korva::bench {

PeerResult peer_structure_factors(const PeerModel& model,
                                  const std::vector<std::array<int, 3>>& hkl, int rounds) {
  gemmi::SmallStructure small;
  const auto& c = model.cell;
  small.cell.set(c[0], c[1], c[2], c[3], c[4], c[5]);
  const gemmi::SpaceGroup* sg = gemmi::find_spacegroup_by_number(model.sgno);
  small.spacegroup_hm = sg->hm;
  small.cell.set_cell_images_from_spacegroup(sg);
  for (const PeerSite& s : model.sites) {
    gemmi::SmallStructure::Site site;
    site.type_symbol = s.element;
    site.element = gemmi::Element(s.element);
    site.fract = gemmi::Fractional(s.xyz[0], s.xyz[1], s.xyz[2]);
    site.occ = s.occ;
    site.aniso = {s.u[0], s.u[1], s.u[2], s.u[3], s.u[4], s.u[5]};
    small.sites.push_back(site);
  }
  gemmi::StructureFactorCalculator<gemmi::IT92<double>> calc(small.cell);
  for (const auto& [el, fp] : model.fprime) calc.addends.set(gemmi::Element(el), float(fp));

  PeerResult out;
  out.amplitude.assign(hkl.size(), 0.0);
  out.seconds = 1e30;
  for (int r = 0; r < rounds; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    for (size_t i = 0; i < hkl.size(); ++i) {
      const gemmi::Miller m{{hkl[i][0], hkl[i][1], hkl[i][2]}};
      out.amplitude[i] = std::abs(calc.calculate_sf_from_small_structure(small, m));
    }
    const auto t1 = std::chrono::steady_clock::now();
    out.seconds = std::min(out.seconds, std::chrono::duration<double>(t1 - t0).count());
  }
  return out;
}

}  // namespace korva::bench
