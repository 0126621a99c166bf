#include "measured/scale.hpp"

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "measured/readers.hpp"

namespace korva {

bool measured_data(RunState& st, const FileNames& names, rec::RecordFile& deck,
                   std::ostream& listing) {
  Measured& m = st.measured;
  const Deck& d = st.deck;
  Radiation& rad = st.radiation;
  if (d.lmeas == 1) {
    const std::string name = rec::file_name(names.measfile);
    // A folder of that name opens but cannot be read: it counts as missing.
    std::error_code ec;
    std::ifstream file;
    if (!std::filesystem::is_directory(name, ec)) file.open(name);
    if (!file.is_open()) {
      static const rec::Layout k(
          R"(( /, /, 5X, A, /, " there is no such file or directory, or the file is empty,", /, " check your input!" ))");
      listing << k(names.measfile);
      return false;
    }
    m.mext = name.size() >= 3 ? name.substr(name.size() - 3) : name;
    static const rec::Layout kAnnounce(
        R"(( " Calculation of the scale factor using the reference", " reflections of the file:", /, 3X, A72 ))");
    listing << kAnnounce(names.measfile);
    m.immax = 0;
    m.immin = 1e6f;
    rec::RecordFile data(file);
    switch (rad.radtype) {
      case 0:
        cad4(st, data, listing);
        break;
      case 1:
        hasyl4(st, data, deck, listing);
        break;
      case 3:
        neutron(st, data, listing);
        break;
      default:  // a synchrotron beam of the other polarisation: no reader
        break;
    }
    if (st.control.errflag == 1) return false;
    if (m.immin < 0) m.immin = 0;
    if (m.nref >= 1) {
      m.i0sum = m.i0sum / static_cast<float>(m.nref);
      rad.i0 = m.i0sum;
      const float r = d.r;
      if (rad.radtype == 0) {
        static const rec::Layout k(
            R"(( /, " Radius of the crystal (muemeter)       :", F10.5, /, " crystal cross section (mm**2)          :", F10.5, /, " I0(K-alpha1+2; counts * mm-2 * sec-1)  :", E10.4 ))");
        listing << k(r * 1e4f, st.primary.cross_section * 100.0f, 0.01f * rad.i0 * 1.5f);
      } else {
        static const rec::Layout k(
            R"(( /, " Radius of the crystal (muemeter)       :", F10.5, /, " crystal cross section (mm**2)          :", F10.5, /, " I0(counts * mm-2 * sec-1)              :", E10.4 ))");
        listing << k(r * 1e4f, st.primary.cross_section * 100.0f, 0.01f * rad.i0);
      }
      zeit(st.control.timer, listing);
    } else {
      static const rec::Layout k(R"(( /, " There are no reference reflections in the file", / ))");
      listing << k();
    }
  }
  if (m.nref == 0) {
    const float r = d.r;
    static const rec::Layout k(
        R"~(( " Scale factor estimated from the incident intensity I0:", /, " I0 (counts * mm-2 * sec-1)        :", E10.4, /, " Volume of the sample (mm-3)       :", E10.4, 5X, " (Radius of the sample (mm):", F10.4, " )" ))~");
    listing << k(0.01f * rad.i0, 4.18879f * r * r * r * 1000.0f, r * 10.0f);
    zeit(st.control.timer, listing);
  }
  return true;
}

}  // namespace korva
