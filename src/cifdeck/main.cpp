// korva-deck: writes a korva input deck from a small-molecule CIF.
#include <iostream>

#include "cifdeck/cifdeck.hpp"

int main(int argc, char** argv) {
  using namespace korva::cifdeck;
  try {
    const Options opt = parse_args(argc, argv);
    if (opt.help) {
      std::cout << usage_text();
      return 0;
    }
    const Deck deck = make_deck_from_file(opt);
    for (const std::string& note : deck.notes) std::cerr << "korva-deck: " << note << '\n';
    std::cout << format_deck(deck);
    return 0;
  } catch (const Error& e) {
    std::cerr << "korva-deck: " << e.what() << '\n';
  } catch (const std::exception& e) {
    std::cerr << "korva-deck: " << e.what() << '\n';
  }
  return 1;
}
