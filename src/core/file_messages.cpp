#include "core/file_messages.hpp"

#include <filesystem>
#include <system_error>

#include "core/record.hpp"

namespace korva {

std::string deck_error_text(const char* text) {
  static const rec::Layout k("( /, /, A )");
  return k(text);
}

std::string file_error_text(const std::string& name) {
  static const rec::Layout k(
      R"(( /, /, 5X, A, /, " there is no such file or directory, or the file is empty,", /, " check your input!" ))");
  return k(name);
}

std::string where_taken(const std::string& name, const char* done) {
  if (!name.empty() && name.front() == '/') return std::string(done) + " as named";
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::current_path(ec);
  const std::string which = ec ? std::string() : ", " + folder.string();
  return std::string(done) + " in the current folder" + which +
         " (the names of deck lines 2 and 12 are taken there, not in the deck's folder)";
}

}  // namespace korva
