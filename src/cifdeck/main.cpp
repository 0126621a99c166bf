// korva-deck: writes a korva input deck from a small-molecule CIF.
#include <cerrno>
#include <cstring>
#include <string>
#include <iostream>

#include "cifdeck/cifdeck.hpp"
#include "core/failure.hpp"
#include "core/version.hpp"
#include "core/write_signals.hpp"

int main(int argc, char** argv) {
  using namespace korva::cifdeck;
  // A deck into a closed pipe is a failed write, reported as such.
  korva::fail_writes_without_signals();
  try {
    const Options opt = parse_args(argc, argv);
    if (opt.help) {
      std::cout << usage_text();
      return 0;
    }
    if (opt.version) {
      std::cout << "korva-deck " << korva::kVersion << '\n';
      return 0;
    }
    const Deck deck = make_deck_from_file(opt);
    for (const std::string& note : deck.notes) std::cerr << "korva-deck: " << note << '\n';
    std::cout << format_deck(deck);
    // The deck is the whole result: a write that failed (a full disk) is a
    // failure of the program, not a silently short deck.
    errno = 0;
    std::cout.flush();
    if (!std::cout) {
      std::cerr << "korva-deck: could not write the deck (standard output)"
                << (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string()) << '\n';
      return 1;
    }
    return 0;
  } catch (const UsageError& e) {
    std::cerr << "korva-deck: " << e.what() << '\n' << usage_line() << '\n';
    return 2;
  } catch (const korva::Failure& f) {
    // korva's phases refuse the deck.
    std::cerr << "korva-deck: " << f.what() << '\n';
    return f.exit_status;
  } catch (const Error& e) {
    std::cerr << "korva-deck: " << e.what() << '\n';
  } catch (const std::exception& e) {
    std::cerr << "korva-deck: " << e.what() << '\n';
  }
  return 1;
}
