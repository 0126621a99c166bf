// The date, time and elapsed-time stamps of a run, and the folder it ran
// in, masked so that the listings, diagrams and messages of two runs
// compare equal.
#pragma once

#include <filesystem>
#include <regex>
#include <string>
#include <system_error>

#include "text_files.hpp"

namespace korva_test {

// The listing with its date, time and elapsed-time lines replaced by
// <date>, <time> and <elapsed>; every line ends with a line end.
inline std::string mask_listing(const std::string& listing) {
  static const std::regex date("^ {31}Date: .*$");
  static const std::regex time("^ {31}Time: .*$");
  static const std::regex elapsed("^ CPU-time since program start:.*$");
  std::string out;
  for (const std::string& line : lines_of(listing)) {
    if (std::regex_match(line, date)) {
      out += "<date>\n";
    } else if (std::regex_match(line, time)) {
      out += "<time>\n";
    } else if (std::regex_match(line, elapsed)) {
      out += "<elapsed>\n";
    } else {
      out += line + "\n";
    }
  }
  return out;
}

// The diagram with its date string, e.g. "(20 . 12 . 26) s", replaced by
// <date>; every line ends with a line end.
inline std::string mask_diagram(const std::string& ps) {
  static const std::regex stamp("^\\( *[0-9]+ \\. *[0-9]+ \\. *[0-9]+\\) s$");
  std::string out;
  for (const std::string& line : lines_of(ps)) {
    out += std::regex_match(line, stamp) ? std::string("<date>") : line;
    out += "\n";
  }
  return out;
}

// The text with every occurrence of the folder `work` (as named and as the
// system resolves it, which a message naming the current folder gives)
// masked as <folder>.
inline std::string mask_folder(std::string text, const std::filesystem::path& work) {
  std::error_code ec;
  const std::filesystem::path real = std::filesystem::canonical(work, ec);
  for (const std::string& folder : {ec ? work.string() : real.string(), work.string()}) {
    for (std::size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at)) {
      text.replace(at, folder.size(), "<folder>");
    }
  }
  return text;
}

// Standard error without the progress lines a run shows once it has run a
// few seconds ("korva: measured data,  65 % of the run, 5 s elapsed, ..."):
// on a loaded machine any run may take that long.
inline std::string without_progress(const std::string& errors) {
  static const std::regex progress(R"(^[a-z-]+: .*, +[0-9]+ % of the run, .* elapsed.*$)");
  std::string kept;
  std::size_t from = 0;
  while (from < errors.size()) {
    std::size_t end = errors.find('\n', from);
    end = end == std::string::npos ? errors.size() : end + 1;
    const std::string line = errors.substr(from, end - from);
    const std::string text = line.substr(0, line.find('\n'));
    if (!std::regex_match(text, progress)) kept += line;
    from = end;
  }
  return kept;
}

}  // namespace korva_test
