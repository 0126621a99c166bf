// Decks as values: read and checked by korva's reader, their values taken by
// the reader's own record primitives (so that every line's records are known),
// and written back line by line, each unchanged line as its records were.
#include "korva/deck.hpp"

#include <charconv>
#include <istream>
#include <iterator>
#include <memory>
#include <sstream>
#include <utility>

#include "api/failures.hpp"
#include "core/failure.hpp"
#include "core/input_file.hpp"
#include "core/record.hpp"
#include "output/run_state.hpp"
#include "crystal/tables/spacegroups.hpp"
#include "korva/errors.hpp"
#include "run/deck.hpp"
#include "run/deck_trace.hpp"
#include "run/listed_failure.hpp"

namespace korva::api {

// The records of a deck's line: [first, end), counted from 0.
struct Span {
  std::size_t first = 0, end = 0;
};

struct DeckSource {
  std::vector<std::string> records;  // the text's records, each with its line end
  Span title, diagram, cell, radiation, beam, scan, counts, symmetry;
  std::vector<Span> types, atoms;
  Span primary, ub, measured;
  bool has_symmetry = false, has_ub = false, has_measured = false;
  std::size_t tail = 0;  // the records after the last line read
  Deck as_read;          // the values as read, to tell the lines changed
};

namespace {

using rec::FreeTarget;

constexpr std::size_t kTitleField = 80;
constexpr std::size_t kNameField = 72;
constexpr std::size_t kSymbolField = 4;
constexpr std::size_t kFactorField = 10;

// The text's records as RecordFile counts them: each up to and with its
// line end, the last one without one if the text does not end with it.
std::vector<std::string> split_records(const std::string& text) {
  std::vector<std::string> records;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t nl = text.find('\n', at);
    const std::size_t end = nl == std::string::npos ? text.size() : nl + 1;
    records.push_back(text.substr(at, end - at));
    at = end;
  }
  return records;
}

std::string trimmed_right(const std::string& s) {
  const std::size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

std::string trimmed(const std::string& s) {
  const std::size_t begin = s.find_first_not_of(' ');
  return begin == std::string::npos ? std::string() : trimmed_right(s.substr(begin));
}

[[noreturn]] void unreadable(const char* line) {
  throw RunError(std::string("deck line ") + line + " could not be read back");
}


}  // namespace

namespace {

void parse(const std::string& text, Deck& d, DeckSource& src) {
  std::istringstream in(text);
  rec::RecordFile file(in);
  std::size_t done = 0;
  const auto close = [&] {
    const Span s{done, static_cast<std::size_t>(file.record())};
    done = s.end;
    return s;
  };
  std::string record;
  if (file.next(record) != 0) unreadable("1");
  src.title = close();
  d.title = trimmed_right(record.substr(0, std::min(record.size(), kTitleField)));
  if (file.next(record) != 0) unreadable("2");
  src.diagram = close();
  d.diagram_file = trimmed(record.substr(0, std::min(record.size(), kNameField)));
  {
    auto& c = d.cell;
    const FreeTarget v[] = {&c[0], &c[1], &c[2], &c[3], &c[4], &c[5]};
    if (rec::read_free(file, v) != 0) unreadable("3");
    src.cell = close();
  }
  if (file.next(record) != 0) unreadable("4");
  src.radiation = close();
  d.radiation = trimmed_right(record.substr(0, std::min(record.size(), kNameField)));
  {
    Beam& b = d.beam;
    const FreeTarget v[] = {&b.divergence_parallel, &b.divergence_normal, &b.crystal_radius,
                            &b.block_radius, &b.mosaic_spread};
    if (rec::read_free(file, v) != 0) unreadable("5");
    src.beam = close();
  }
  {
    const FreeTarget v[] = {&d.psi_range[0], &d.psi_range[1],    &d.steps_per_degree,
                            &d.phase_interval_factor, &d.threshold, &d.plot_max};
    if (rec::read_free(file, v) != 0) unreadable("6");
    src.scan = close();
  }
  int nat = 0, ntyp = 0;
  {
    const FreeTarget v[] = {&d.space_group, &nat, &ntyp};
    if (rec::read_free(file, v) != 0) unreadable("7");
    src.counts = close();
  }
  if (d.space_group > tables::kSpaceGroupCount) {
    SymmetryLines lines;
    {
      rec::FreeRead r(file);
      int ns = 0;
      if (r.get(&lines.centric) != 0 || r.get(&ns) != 0) unreadable("7a");
      lines.operators.resize(static_cast<std::size_t>(ns));
      for (SymmetryOperator& op : lines.operators) {
        for (int i = 0; i < 3; ++i) {
          if (r.get(&op.t[i]) != 0) unreadable("7a");
          for (int k = 0; k < 3; ++k) {
            if (r.get(&op.r[i][k]) != 0) unreadable("7a");
          }
        }
      }
    }
    src.symmetry = close();
    src.has_symmetry = true;
    d.symmetry = std::move(lines);
  }
  std::string radline = d.radiation;
  radline.resize(kNameField, ' ');
  const bool neutrons = radline.compare(0, 2, "3 ") == 0;
  static const rec::Layout kXray("( A4, 2F10.4, I1 )");
  static const rec::Layout kNeutron("( A4, F10.4, 10X, I1 )");
  for (int i = 0; i < ntyp; ++i) {
    AtomType& t = d.atom_types.emplace_back();
    if (file.next(record) != 0) unreadable("8");
    int status = 0;
    if (neutrons) {
      const rec::Layout::Target v[] = {&t.symbol, &t.f_prime, &t.u_ij};
      status = kNeutron.read(record, v);
    } else {
      const rec::Layout::Target v[] = {&t.symbol, &t.f_prime, &t.f_double_prime, &t.u_ij};
      status = kXray.read(record, v);
    }
    if (status != 0) unreadable("8");
    t.symbol = trimmed_right(t.symbol);
    src.types.push_back(close());
  }
  for (int j = 0; j < nat; ++j) {
    Atom& a = d.atoms.emplace_back();
    float type = 0;
    const FreeTarget v[] = {&type,   &a.occupancy, &a.xyz[0], &a.xyz[1], &a.xyz[2], &a.b[0],
                            &a.b[1], &a.b[2],      &a.b[3],   &a.b[4],   &a.b[5]};
    if (rec::read_free(file, v) != 0) unreadable("9");
    a.type = static_cast<int>(type);
    src.atoms.push_back(close());
  }
  {
    PrimaryReflection& p = d.primary;
    const FreeTarget v[] = {&p.hkl[0], &p.hkl[1],         &p.hkl[2],        &p.f,
                            &p.phase,  &p.psi_interval[0], &p.psi_interval[1]};
    if (rec::read_free(file, v) != 0) unreadable("10");
    src.primary = close();
  }
  src.tail = done;
  std::array<float, 9> u{};
  const FreeTarget v[] = {&u[0], &u[1], &u[2], &u[3], &u[4], &u[5], &u[6], &u[7], &u[8]};
  const int status = rec::read_free(file, v);
  if (status > 0) unreadable("11");
  if (status < 0) return;  // no orientation matrix, no measured data
  src.ub = close();
  src.has_ub = true;
  src.tail = done;
  d.ub = u;
  const int status12 = file.next(record);
  if (status12 > 0) unreadable("12");
  if (status12 < 0) return;
  src.measured = close();
  src.has_measured = true;
  src.tail = done;
  d.measured_file = trimmed(record.substr(0, std::min(record.size(), kNameField)));
}

// Runs korva's reader on the text; a deck it refuses throws DeckError as
// korva says it on standard error. Returns the reader's warnings.
std::vector<std::string> check_deck(const std::string& text) {
  std::istringstream in(text);
  rec::RecordFile file(in);
  auto st = std::make_unique<RunState>();
  FileNames names;
  Control& control = st->control;
  try {
    (void)read_deck(file, *st, names, DiagramUse::name_only);
  } catch (const Failure& f) {
    std::ostream discarded(nullptr);  // the listing of a deck that is only checked
    take_failure(f, control, discarded);
    const Failure listed = run_failure(Phase::kDeck, control);
    throw_failure(listed.what(), listed.hint, listed.hint_line, nullptr);
  }
  return control.warnings;
}

// The shortest text that reads back as the same single-precision value,
// always with a decimal point (a fixed field reads a number without one
// with implied decimals).
std::string real_text(float v) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  const std::string_view s(buf, static_cast<std::size_t>(end - buf));
  if (s.find('.') != std::string_view::npos) return std::string(s);
  const std::size_t e = std::min(s.find('e'), s.size());
  std::string text(s.substr(0, e));
  text += '.';
  text += s.substr(e);
  return text;
}

void put_text(std::string& out, const std::string& text, std::size_t field, const char* what) {
  if (text.size() > field || text.find_first_of("\r\n") != std::string::npos) {
    throw RunError(std::string(what) + " \"" + text + "\" does not fit its " +
                   std::to_string(field) + " columns of one line");
  }
  out += text;
  out += '\n';
}

template <typename... T>
void put_values(std::string& out, const T&... values) {
  bool first = true;
  const auto one = [&](const auto& v) {
    if (!first) out += ' ';
    first = false;
    if constexpr (std::is_same_v<std::decay_t<decltype(v)>, float>) {
      out += real_text(v);
    } else {
      out += std::to_string(v);
    }
  };
  (one(values), ...);
  out += '\n';
}

template <std::size_t N>
void put_reals(std::string& out, const std::array<float, N>& v) {
  for (std::size_t i = 0; i < N; ++i) {
    if (i > 0) out += ' ';
    out += real_text(v[i]);
  }
  out += '\n';
}

std::string right_in(const std::string& s, std::size_t field, const char* what) {
  if (s.size() > field) {
    throw RunError(std::string(what) + " " + s + " does not fit its " + std::to_string(field) +
                   " columns");
  }
  return std::string(field - s.size(), ' ') + s;
}

bool same(const Beam& a, const Beam& b) {
  return a.divergence_parallel == b.divergence_parallel &&
         a.divergence_normal == b.divergence_normal && a.crystal_radius == b.crystal_radius &&
         a.block_radius == b.block_radius && a.mosaic_spread == b.mosaic_spread;
}
bool same(const AtomType& a, const AtomType& b) {
  return a.symbol == b.symbol && a.f_prime == b.f_prime && a.f_double_prime == b.f_double_prime &&
         a.u_ij == b.u_ij;
}
bool same(const Atom& a, const Atom& b) {
  return a.type == b.type && a.occupancy == b.occupancy && a.xyz == b.xyz && a.b == b.b;
}
bool same(const PrimaryReflection& a, const PrimaryReflection& b) {
  return a.hkl == b.hkl && a.f == b.f && a.phase == b.phase && a.psi_interval == b.psi_interval;
}
bool same(const SymmetryLines& a, const SymmetryLines& b) {
  if (a.centric != b.centric || a.operators.size() != b.operators.size()) return false;
  for (std::size_t i = 0; i < a.operators.size(); ++i) {
    if (a.operators[i].t != b.operators[i].t || a.operators[i].r != b.operators[i].r) return false;
  }
  return true;
}

}  // namespace

Deck read_deck_text(const std::string& text) {
  std::vector<std::string> warnings = check_deck(text);
  auto src = std::make_shared<DeckSource>();
  src->records = split_records(text);
  Deck d;
  parse(text, d, *src);
  d.warnings = std::move(warnings);
  src->as_read = d;
  d.source = std::move(src);
  return d;
}

Deck read_deck(std::istream& in) {
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) throw RunError("the deck could not be read");
  return read_deck_text(text);
}

Deck read_deck_file(const std::string& path) {
  // The most bytes of a deck, as korva-plan reads one: a deck of a million
  // atom lines is some 100 MB.
  constexpr std::size_t kMostDeckBytes = std::size_t{1} << 30;
  std::string text, why;
  if (!read_regular_file(path, kMostDeckBytes, text, why)) {
    throw RunError("cannot read the deck \"" + path + "\": " + why);
  }
  return read_deck_text(text);
}

std::string to_text(const Deck& d) {
  const DeckSource* src = d.source.get();
  const Deck* old = src != nullptr ? &src->as_read : nullptr;
  std::string out;
  const auto keep = [&](const Span& s) {
    for (std::size_t i = s.first; i < s.end && i < src->records.size(); ++i) out += src->records[i];
  };
  // Line by line: the records as read while the values are as read.
  const auto line = [&](bool unchanged, const Span& span, const auto& write) {
    if (old != nullptr && unchanged) {
      keep(span);
    } else {
      write();
    }
  };
  line(old && d.title == old->title, old ? src->title : Span{},
       [&] { put_text(out, d.title, kTitleField, "the title"); });
  line(old && d.diagram_file == old->diagram_file, old ? src->diagram : Span{},
       [&] { put_text(out, d.diagram_file, kNameField, "the diagram file"); });
  line(old && d.cell == old->cell, old ? src->cell : Span{}, [&] { put_reals(out, d.cell); });
  line(old && d.radiation == old->radiation, old ? src->radiation : Span{},
       [&] { put_text(out, d.radiation, kNameField, "the radiation line"); });
  line(old && same(d.beam, old->beam), old ? src->beam : Span{}, [&] {
    const Beam& b = d.beam;
    put_values(out, b.divergence_parallel, b.divergence_normal, b.crystal_radius, b.block_radius,
               b.mosaic_spread);
  });
  line(old && d.psi_range == old->psi_range && d.steps_per_degree == old->steps_per_degree &&
           d.phase_interval_factor == old->phase_interval_factor &&
           d.threshold == old->threshold && d.plot_max == old->plot_max,
       old ? src->scan : Span{}, [&] {
         put_values(out, d.psi_range[0], d.psi_range[1], d.steps_per_degree,
                    d.phase_interval_factor, d.threshold, d.plot_max);
       });
  line(old && d.space_group == old->space_group && d.atoms.size() == old->atoms.size() &&
           d.atom_types.size() == old->atom_types.size(),
       old ? src->counts : Span{}, [&] {
         put_values(out, d.space_group, static_cast<int>(d.atoms.size()),
                    static_cast<int>(d.atom_types.size()));
       });
  if (d.space_group > tables::kSpaceGroupCount) {
    if (!d.symmetry) {
      throw RunError("space group " + std::to_string(d.space_group) +
                     " (above 230) needs its symmetry lines (line 7a)");
    }
    line(old && src->has_symmetry && old->symmetry && same(*d.symmetry, *old->symmetry),
         old ? src->symmetry : Span{}, [&] {
           const SymmetryLines& s = *d.symmetry;
           put_values(out, s.centric, static_cast<int>(s.operators.size()));
           for (const SymmetryOperator& op : s.operators) {
             std::array<float, 12> v{};
             for (std::size_t i = 0; i < 3; ++i) {
               v[4 * i] = op.t[i];
               for (std::size_t k = 0; k < 3; ++k) v[4 * i + 1 + k] = op.r[i][k];
             }
             put_reals(out, v);
           }
         });
  }
  for (std::size_t i = 0; i < d.atom_types.size(); ++i) {
    const AtomType& t = d.atom_types[i];
    const bool kept = old && i < old->atom_types.size() && same(t, old->atom_types[i]);
    line(kept, kept ? src->types[i] : Span{}, [&] {
      if (t.symbol.size() > kSymbolField || t.symbol.find_first_of("\r\n") != std::string::npos) {
        throw RunError("the chemical symbol \"" + t.symbol + "\" does not fit its 4 columns");
      }
      if (t.u_ij != 0 && t.u_ij != 1) {
        throw RunError("the temperature-parameter form of an atom type is 0 or 1, not " +
                       std::to_string(t.u_ij));
      }
      std::string symbol = t.symbol;
      symbol.resize(kSymbolField, ' ');
      out += symbol + right_in(real_text(t.f_prime), kFactorField, "f'") +
             right_in(real_text(t.f_double_prime), kFactorField, "f''") +
             std::to_string(t.u_ij) + "\n";
    });
  }
  for (std::size_t j = 0; j < d.atoms.size(); ++j) {
    const Atom& a = d.atoms[j];
    const bool kept = old && j < old->atoms.size() && same(a, old->atoms[j]);
    line(kept, kept ? src->atoms[j] : Span{}, [&] {
      put_values(out, a.type, a.occupancy, a.xyz[0], a.xyz[1], a.xyz[2], a.b[0], a.b[1], a.b[2],
                 a.b[3], a.b[4], a.b[5]);
    });
  }
  const PrimaryReflection& p = d.primary;
  line(old && same(p, old->primary), old ? src->primary : Span{}, [&] {
    put_values(out, p.hkl[0], p.hkl[1], p.hkl[2], p.f, p.phase, p.psi_interval[0],
               p.psi_interval[1]);
  });
  if (!d.measured_file.empty() && !d.ub) {
    throw RunError("the measured-data file \"" + d.measured_file +
                   "\" (line 12) needs the UB matrix (line 11)");
  }
  if (d.ub) {
    line(old && src->has_ub && old->ub && *d.ub == *old->ub, old ? src->ub : Span{},
         [&] { put_reals(out, *d.ub); });
    const bool kept_name = old && src->has_measured && d.measured_file == old->measured_file;
    if (kept_name || !d.measured_file.empty()) {
      line(kept_name, old ? src->measured : Span{},
           [&] { put_text(out, d.measured_file, kNameField, "the measured-data file"); });
    }
  }
  if (old != nullptr) keep({src->tail, src->records.size()});
  return out;
}

}  // namespace korva::api
