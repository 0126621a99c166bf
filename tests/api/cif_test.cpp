// A deck from a structure file through the API: korva-deck's deck and notes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../support/run_binary.hpp"
#include "../support/text_files.hpp"
#include "korva/korva.hpp"

namespace {

namespace fs = std::filesystem;

TEST(DeckFromCif, IsKorvaDecksDeckWithItsNotes) {
  struct Case {
    const char* file;
    std::array<int, 3> hkl;
    const char* radiation;
    std::vector<std::string> extra;  // korva-deck's options for `options`
    korva::api::CifOptions options;
  };
  korva::api::CifOptions neutron;
  neutron.wavelength = 1.2;
  korva::api::CifOptions fixed;
  fixed.threshold = 0.5;
  fixed.steps = 10;
  const std::vector<Case> cases = {
      {"si.cif", {2, 2, 2}, "Cu", {}, {}},
      {"si.cif", {2, 2, 2}, "neutron", {"--wavelength", "1.2"}, neutron},
      {"si.cif", {2, 2, 2}, "Mo", {"--threshold", "0.5", "--steps", "10"}, fixed},
  };
  for (const Case& c : cases) {
    const fs::path cif = fs::path(KORVA_SOURCE_DIR) / "tests" / "cifdeck" / c.file;
    const korva_test::WorkFolder w("api-cif");
    std::vector<std::string> args = {cif.string(), "--hkl", std::to_string(c.hkl[0]),
                                     std::to_string(c.hkl[1]), std::to_string(c.hkl[2]),
                                     "--radiation", c.radiation};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const korva_test::Outcome o = korva_test::run_binary(
        {.folder = w.dir, .program = KORVA_DECK_BINARY, .args = args, .input = ""});
    ASSERT_EQ(o.status, 0) << o.errors;
    const korva::api::Deck d =
        korva::api::deck_from_cif(cif.string(), c.hkl, c.radiation, c.options);
    EXPECT_EQ(korva::api::to_text(d), o.output) << c.radiation;
    std::string notes;
    for (const std::string& n : d.notes) notes += "korva-deck: " + n + "\n";
    EXPECT_EQ(notes, o.errors) << c.radiation;
  }
}

TEST(DeckFromCif, AFileThatGivesNoDeckThrows) {
  EXPECT_THROW(korva::api::deck_from_cif("/nonexistent.cif", {1, 1, 1}, "Cu"),
               korva::api::RunError);
  try {
    korva::api::deck_from_cif("x.cif", {0, 0, 0}, "Cu");
    ADD_FAILURE();
  } catch (const korva::api::RunError& e) {
    EXPECT_EQ(e.exit_status, 2);
    EXPECT_STREQ(e.what(), "--hkl 0 0 0 is no reflection");
  }
}

}  // namespace
