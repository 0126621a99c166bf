// Planning through the API: korva-plan's results document and listing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../support/run_binary.hpp"
#include "../support/text_files.hpp"
#include "korva/korva.hpp"

namespace {

namespace fs = std::filesystem;
using korva_test::slurp;

const fs::path kExamples = fs::path(KORVA_SOURCE_DIR) / "examples";

korva_test::Outcome plan(const korva_test::WorkFolder& w, std::vector<std::string> args) {
  fs::copy_file(kExamples / "si222-cu.deck", w.dir / "deck");
  args.insert(args.end(), {"--results", "r.json"});
  return korva_test::run_binary({.folder = w.dir, .program = KORVA_PLAN_BINARY, .args = args,
                                 .input = ""});
}

TEST(Plan, MapIsKorvaPlansDocument) {
  const korva_test::WorkFolder w("api-map");
  const korva_test::Outcome o =
      plan(w, {"map", "deck", "--energy", "8:8.1:4", "--at", "8.05", "--threshold", "1"});
  ASSERT_EQ(o.status, 0) << o.errors;
  korva::api::MapOptions m;
  m.energy = korva::api::Band{8, 8.1, 4};
  m.at = {8.05};
  m.threshold = "1";
  const korva::api::PlanResult r =
      korva::api::plan_map(korva::api::read_deck_file((kExamples / "si222-cu.deck").string()), m);
  EXPECT_EQ(r.json, slurp(w.dir / "r.json"));
  EXPECT_EQ(r.listing, o.output);
}

TEST(Plan, WindowsAreKorvaPlansDocument) {
  const korva::api::Deck deck =
      korva::api::read_deck_file((kExamples / "si222-cu.deck").string());
  {
    const korva_test::WorkFolder w("api-windows");
    const korva_test::Outcome o = plan(w, {"windows", "deck", "--dmin", "1.5", "--width", "1"});
    ASSERT_EQ(o.status, 0) << o.errors;
    korva::api::WindowOptions opt;
    opt.dmin = 1.5;
    opt.width = 1;
    const korva::api::PlanResult r = korva::api::plan_windows(deck, opt);
    EXPECT_EQ(r.json, slurp(w.dir / "r.json"));
    EXPECT_EQ(r.listing, o.output);
  }
  {
    const korva_test::WorkFolder w("api-windows-list");
    w.put("hkl", "2 2 2\n1 1 1\n4 0 0\n");
    const korva_test::Outcome o = plan(w, {"windows", "deck", "--hkl-file", "hkl"});
    ASSERT_EQ(o.status, 0) << o.errors;
    korva::api::WindowOptions opt;
    opt.hkl = {{2, 2, 2}, {1, 1, 1}, {4, 0, 0}};
    const korva::api::PlanResult r = korva::api::plan_windows(deck, opt);
    EXPECT_EQ(r.json, slurp(w.dir / "r.json"));
    EXPECT_EQ(r.listing, o.output);
  }
}

TEST(Plan, AWrongRequestThrowsKorvaPlansMessage) {
  const korva::api::Deck deck =
      korva::api::read_deck_file((kExamples / "si222-cu.deck").string());
  korva::api::MapOptions m;
  try {
    korva::api::plan_map(deck, m);
    ADD_FAILURE();
  } catch (const korva::api::RunError& e) {
    EXPECT_EQ(e.exit_status, 2);
    EXPECT_STREQ(e.what(), "map: --energy or --wavelength is required");
  }
  std::atomic<bool> cancel{true};
  korva::api::WindowOptions w;
  w.dmin = 2;
  w.cancel = &cancel;
  EXPECT_THROW(korva::api::plan_windows(deck, w), korva::api::Cancelled);
}

}  // namespace
