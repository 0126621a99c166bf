#include "core/failure.hpp"

#include <utility>
#include <vector>

namespace korva {

namespace {

constexpr std::size_t kSentence = 30;  // a shorter last paragraph takes in the one before
constexpr int kMaxParagraphs = 3;
constexpr std::size_t kMaxLines = 3;  // of a long paragraph, its last lines

bool blank_line(const std::string& s) { return s.find_first_not_of(" \t\r") == std::string::npos; }

// The lines' words joined by single blanks.
std::string collapse(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    std::size_t i = 0;
    while (i < line.size()) {
      const std::size_t b = line.find_first_not_of(" \t\r", i);
      if (b == std::string::npos) break;
      std::size_t e = line.find_first_of(" \t\r", b);
      if (e == std::string::npos) e = line.size();
      if (!out.empty()) out += ' ';
      out.append(line, b, e - b);
      i = e;
    }
  }
  return out;
}

}  // namespace

const char* phase_name(Phase phase) {
  switch (phase) {
    case Phase::kDeck: return "the deck";
    case Phase::kOutputs: return "the outputs' checks";
    case Phase::kLattice: return "the lattice";
    case Phase::kCrystalReport: return "the crystal report";
    case Phase::kMeasuredData: return "the measured data";
    case Phase::kPasses: return "the wavelength passes";
    case Phase::kScan: return "the scan";
    case Phase::kWriting: return "the outputs";
  }
  return "the run";
}

Failure::Failure(Phase phase_, Notes records_, std::string summary, DeckFault fault_,
                 std::string hint_, std::string hint_line_)
    : std::runtime_error(summary.empty() ? message_summary(notes_text(records_))
                                         : std::move(summary)),
      phase(phase_),
      records(std::move(records_)),
      fault(std::move(fault_)),
      hint(std::move(hint_)),
      hint_line(std::move(hint_line_)) {}

std::string message_summary(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    lines.emplace_back(text, from, end - from);
    from = end + 1;
  }
  // Paragraphs from the end: runs of non-empty lines.
  std::vector<std::string> message;
  int paragraphs = 0;
  std::size_t i = lines.size();
  while (i > 0 && paragraphs < kMaxParagraphs) {
    while (i > 0 && blank_line(lines[i - 1])) --i;
    std::size_t begin = i;
    while (begin > 0 && !blank_line(lines[begin - 1]) && i - begin < kMaxLines) --begin;
    if (begin == i) break;
    message.insert(message.begin(), lines.begin() + static_cast<long>(begin),
                   lines.begin() + static_cast<long>(i));
    ++paragraphs;
    if (begin > 0 && !blank_line(lines[begin - 1])) break;  // the paragraph was cut
    i = begin;
    if (collapse(message).size() >= kSentence) break;
  }
  return collapse(message);
}

}  // namespace korva
