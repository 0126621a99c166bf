// korva: multiple-diffraction events and psi-scan profiles of one primary
// reflection. Reads the input deck on standard input and writes the listing
// to standard output.
#include <iostream>

#include "run/korva.hpp"

int main() {
  std::ios::sync_with_stdio(false);
  korva::FileNames names;
  return korva::korva(std::cin, std::cout, names, korva::system_clock());
}
