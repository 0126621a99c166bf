#include "plan/plan_setup.hpp"

#include <unistd.h>

#include <algorithm>
#include <istream>

#include "core/beam_energy.hpp"
#include "core/fd_stream.hpp"
#include "core/input_file.hpp"
#include "plan/planning_run.hpp"
#include "run/deck.hpp"

namespace korva::plan {

namespace {

// The most bytes of a deck: a deck of a million atom lines is some 100 MB.
constexpr std::size_t kMostDeckBytes = std::size_t{1} << 30;

// An input file of the command line, opened when it is a regular file.
int open_input(const std::string& name, const char* what) {
  std::string why;
  const int fd = open_regular_file(name, why);
  if (fd < 0) throw PlanError(std::string("cannot read ") + what + " \"" + name + "\": " + why);
  return fd;
}

// The whole text of the deck.
std::string read_deck_file(const std::string& name) {
  std::string text, why;
  if (!read_regular_file(name, kMostDeckBytes, text, why)) {
    throw PlanError("cannot read the deck \"" + name + "\": " + why);
  }
  return text;
}

// The reflections of the list, read line by line: no more of it is held
// than its reflections.
std::vector<Hkl> read_reflection_list(const std::string& name) {
  const int fd = open_input(name, "the reflection list");
  FdReader buf(fd);
  std::istream in(&buf);
  struct Closed {
    int fd;
    ~Closed() { ::close(fd); }
  } closed{fd};
  return read_hkl_file(in, name);
}

}  // namespace

PlanSetup set_up(const PlanCommand& cmd) { return set_up(cmd, read_deck_file(cmd.deck)); }

PlanSetup set_up(const PlanCommand& cmd, const std::string& deck_text,
                 const std::vector<Hkl>* reflections) {
  PlanSetup s;
  s.deck_text = with_radiation(deck_text, cmd.radiation);
  s.st = read_plan_deck(s.deck_text, cmd.deck, s.names);
  RunState& st = *s.st;
  const Deck& deck = st.deck;
  const std::array<int, 3> own{deck.hp, deck.kp, deck.lp};
  s.map = cmd.map;
  s.map.neutron = is_neutron(st.radiation.radtype);
  if (s.map.whole_turn) {
    s.map.psi_from = turn_start(st);
    s.map.psi_to = s.map.psi_from + 360.0f;
  }
  s.windows = cmd.windows;
  s.choice = {cmd.hkl_file, cmd.dmin, 0};
  s.lambda_min = shortest_wavelength(st.radiation);
  if (cmd.mode == PlanCommand::Mode::map) {
    // The map's primary.
    const std::array<int, 3> hkl = cmd.hkl.value_or(own);
    const std::string why = set_primary(st, hkl, own, deck.fpin, deck.phin);
    if (!why.empty()) {
      throw PlanError("the primary reflection " + std::to_string(hkl[0]) + " " +
                      std::to_string(hkl[1]) + " " + std::to_string(hkl[2]) + ": " + why);
    }
    s.items = map_items(s.map);
    s.lambda_min = std::min(wavelength_of(s.map.from, s.map), wavelength_of(s.map.to, s.map));
    for (double v : s.map.at) s.lambda_min = std::min(s.lambda_min, wavelength_of(v, s.map));
    // The event search visits every point within 2 / lambda: as korva's deck
    // reader, at most kMaxIndexLimit along an axis.
    const Lattice& l = st.lattice;
    if (!(2.0f * std::max({l.a, l.b, l.c}) / s.lambda_min <= kMaxIndexLimit)) {
      const double shortest = 2.0 * std::max({l.a, l.b, l.c}) / kMaxIndexLimit;
      throw CommandLineError(
          "the band reaches " + std::to_string(s.lambda_min) + " A, where the cell has more than " +
          std::to_string(static_cast<int>(kMaxIndexLimit)) +
          " reciprocal-lattice points along an axis; its shortest wavelength is " +
          std::to_string(shortest) + " A" +
          (s.map.energy ? " (" + std::to_string(energy_of(shortest, s.map.neutron)) + " " +
                              energy_unit(s.map.neutron) + ")"
                        : std::string()));
    }
    if (!reaches(st, s.lambda_min)) {
      throw PlanError("the primary reflection " + std::to_string(hkl[0]) + " " +
                      std::to_string(hkl[1]) + " " + std::to_string(hkl[2]) +
                      " cannot reflect the shortest wavelength asked for, " +
                      std::to_string(s.lambda_min) + " A");
    }
  } else {
    // The reflections.
    if (reflections != nullptr) {
      s.windows.reflections = *reflections;
    } else if (!cmd.hkl_file.empty()) {
      s.windows.reflections = read_reflection_list(cmd.hkl_file);
    } else {
      // Every point to the spacing dmin is visited, |h| <= a / dmin: at most
      // kMaxIndexLimit along an axis, as the event search.
      const Lattice& l = st.lattice;
      const double longest = std::max({l.a, l.b, l.c});
      if (!(longest / cmd.dmin <= kMaxIndexLimit)) {
        throw CommandLineError(
            "--dmin " + std::to_string(cmd.dmin) + " A: to that spacing the cell has more than " +
            std::to_string(static_cast<int>(kMaxIndexLimit)) +
            " reciprocal-lattice points along an axis; its smallest --dmin is " +
            std::to_string(longest / kMaxIndexLimit) + " A");
      }
      s.windows.reflections = reflections_to(st, cmd.dmin, s.choice.beyond);
    }
    s.items = static_cast<int>(s.windows.reflections.size());
  }
  return s;
}

}  // namespace korva::plan
