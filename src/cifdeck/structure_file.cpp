// A structure file: its text, its kind (a small-molecule CIF, a
// macromolecular mmCIF or a PDB file), the data block taken, the deck made
// of it, and korva's own check of that deck with the listing threshold its
// event search chooses.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <gemmi/cif.hpp>
#include <gemmi/mmcif.hpp>
#include <gemmi/pdb.hpp>

#include "cifdeck/cifdeck.hpp"
#include "cifdeck/korva_run.hpp"
#include "core/input_file.hpp"
#include "cifdeck/sites.hpp"
#include "output/run_state.hpp"

namespace korva::cifdeck {

namespace cif = gemmi::cif;

namespace {

// The PDB records that make a text a PDB file.
constexpr const char* kPdbRecords[] = {"ATOM  ", "HETATM", "CRYST1"};

// The most bytes of a structure file (a large protein's mmCIF is some 100 MB).
constexpr std::size_t kMostFileBytes = std::size_t{1} << 30;

// The whole text of a file, read from it (not mapped: a read error is a
// message, not a signal); only a regular file, so that a FIFO does not
// block and a device does not run on for ever. Throws when it cannot be
// read.
std::string read_text(const std::string& path) {
  std::string why, text;
  if (!read_regular_file(path, kMostFileBytes, text, why)) {
    throw Error("cannot read the file '" + path + "': " + why);
  }
  return text;
}

// Whether a name ends with `ending`, in any case.
bool ends_with(const std::string& name, const std::string& ending) {
  if (name.size() < ending.size()) return false;
  return std::equal(ending.rbegin(), ending.rend(), name.rbegin(),
                    [](char a, char b) { return std::tolower(a) == std::tolower(b); });
}

// Whether the text is a CIF: its first word, after blanks and comments,
// begins with data_ (in any case).
bool is_cif(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    if (std::isspace(static_cast<unsigned char>(text[i]))) {
      ++i;
    } else if (text[i] == '#') {
      i = text.find('\n', i);
      if (i == std::string::npos) return false;
    } else {
      return ends_with(text.substr(i, 5), "data_");
    }
  }
  return false;
}

// Whether the text is a PDB file: one of its lines begins with an atom or
// cell record, or its name ends as a PDB file's.
bool is_pdb(const std::string& text, const std::string& name) {
  if (ends_with(name, ".pdb") || ends_with(name, ".ent")) return true;
  size_t at = 0;
  while (at < text.size()) {
    for (const char* record : kPdbRecords)
      if (text.compare(at, std::strlen(record), record) == 0) return true;
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return false;
}

enum class BlockKind { kNone, kSmallMolecule, kMmcif };

// A data block's atom sites: fractional coordinates of a small-molecule
// CIF, Cartesian ones of an mmCIF model.
BlockKind block_kind(const cif::Block& block) {
  cif::Block& b = const_cast<cif::Block&>(block);
  if (b.find_value("_atom_site_fract_x") || b.find_values("_atom_site_fract_x"))
    return BlockKind::kSmallMolecule;
  if (b.find_value("_atom_site.Cartn_x") || b.find_values("_atom_site.Cartn_x"))
    return BlockKind::kMmcif;
  return BlockKind::kNone;
}

// The data block taken: the one --data names, else the first with atom
// sites; with more than one block in the CIF, named in a note.
const cif::Block& chosen_block(const cif::Document& doc, const Options& opt,
                               const std::string& file_name, std::vector<std::string>& notes) {
  const cif::Block* chosen = nullptr;
  for (const cif::Block& block : doc.blocks) {
    if (opt.block.empty() ? block_kind(block) != BlockKind::kNone : block.name == opt.block) {
      chosen = &block;
      break;
    }
  }
  if (!chosen)
    throw Error(opt.block.empty()
                    ? "no data block with atom sites (_atom_site_fract_x of a small molecule, "
                      "_atom_site.Cartn_x of an mmCIF model) in '" +
                          file_name + "'"
                    : "no data block '" + opt.block + "' in '" + file_name + "'");
  if (doc.blocks.size() > 1)
    notes.push_back("the CIF has " + std::to_string(doc.blocks.size()) + " data blocks: data_" +
                    chosen->name + " is taken" +
                    (opt.block.empty() ? " (the first with atom sites; --data NAME takes another)"
                                       : " (--data)"));
  return *chosen;
}

// The deck of a CIF's text.
Deck deck_from_cif(const std::string& text, const Options& opt, const std::string& file_name) {
  cif::Document doc;
  try {
    doc = cif::read_memory(text.data(), text.size(), file_name.c_str());
  } catch (const std::exception& e) {
    std::string what = e.what();
    std::replace(what.begin(), what.end(), '\n', ' ');
    throw Error("cannot read the CIF file '" + file_name + "': " + what);
  }
  std::vector<std::string> notes;
  const cif::Block& block = chosen_block(doc, opt, file_name, notes);
  if (block_kind(block) != BlockKind::kMmcif) {
    Deck d = make_deck(block, opt, file_name);
    d.notes.insert(d.notes.begin(), notes.begin(), notes.end());
    return d;
  }
  gemmi::Structure st;
  try {
    st = gemmi::make_structure_from_block(block);
  } catch (const std::exception& e) {
    throw Error("cannot read the mmCIF model of '" + file_name + "': " + e.what());
  }
  Sites sites = macromolecular_sites(st, opt, notes);
  sites.block = block.name;
  return deck_from_sites(sites, find_setting(block, st.cell, opt), opt, file_name, notes);
}

// A PDB file is ASCII text (wwPDB format 3.3): a byte outside it (in a
// remark's text, or in a damaged file) is taken as '?', which no record
// name, atom or element holds. gemmi's record-name hashing would shift such
// a byte as a negative number.
std::string pdb_ascii(const std::string& text, std::vector<std::string>& notes) {
  std::string out = text;
  std::size_t replaced = 0;
  for (char& c : out) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      c = '?';
      ++replaced;
    }
  }
  if (replaced > 0) {
    notes.push_back(std::to_string(replaced) + " byte" + (replaced == 1 ? "" : "s") +
                    " outside ASCII in the PDB file, taken as '?'");
  }
  return out;
}

// The deck of a PDB file's text: the symmetry of its CRYST1 record.
Deck deck_from_pdb(const std::string& text, const Options& opt, const std::string& file_name) {
  gemmi::Structure st;
  std::vector<std::string> notes;
  try {
    st = gemmi::read_pdb_string(pdb_ascii(text, notes), file_name);
  } catch (const std::exception& e) {
    std::string what = e.what();
    std::replace(what.begin(), what.end(), '\n', ' ');
    throw Error("cannot read the PDB file '" + file_name + "': " + what);
  }
  const Sites sites = macromolecular_sites(st, opt, notes);
  return deck_from_sites(sites, find_setting(st.spacegroup_hm, st.cell, opt), opt, file_name,
                         notes);
}

}  // namespace

Deck deck_from_text(const std::string& text, const Options& opt, const std::string& file_name) {
  if (is_cif(text)) return deck_from_cif(text, opt, file_name);
  if (is_pdb(text, file_name)) return deck_from_pdb(text, opt, file_name);
  throw Error(
      "cannot read '" + file_name +
      "': it is neither a CIF (no data_ block) nor a PDB file (no ATOM, HETATM or "
      "CRYST1 record)" +
      (ends_with(file_name, ".gz") ? "; a compressed file must be uncompressed first" : ""));
}

Deck make_deck_from_file(const Options& opt) {
  Deck d = deck_from_text(read_text(opt.cif_path), opt, opt.cif_path);
  // korva's own reading of the deck refuses what its run could not treat;
  // its event search finds the listing threshold when none is given.
  std::unique_ptr<RunState> st = korva_state(d);
  if (!opt.threshold) {
    const std::vector<std::vector<float>> estimates = listed_estimates(*st);
    d.threshold = listing_threshold(estimates);
    std::string counts;
    for (size_t p = 0; p < estimates.size(); ++p)
      counts += (p ? " and " : "") + std::to_string(listed(estimates[p], d.threshold));
    char value[32];
    std::snprintf(value, sizeof value, "%.6g", d.threshold);
    d.notes.push_back(std::string("the listing threshold ") + value + " lists " + counts +
                      " events" + (estimates.size() > 1 ? " in the two passes" : "") +
                      " (chosen for at most " + std::to_string(kListedEvents) +
                      " per pass; --threshold sets another)");
  }
  return d;
}

}  // namespace korva::cifdeck
