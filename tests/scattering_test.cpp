// X-ray scattering factors and neutron scattering lengths: the built-in
// tables, the symbol lookups and the evaluation of f0(s).
#include "crystal/scattering.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "crystal/tables/neutron_lengths.hpp"
#include "crystal/tables/xray_scattering.hpp"

namespace korva {
namespace {

struct Lookup {
  AtomType type;
  std::string listing;
  bool known = false;
  Notes notes;
};

// A type with recognisable values in every field upform may touch.
AtomType sentinel_type() {
  AtomType t;
  t.zat = -7;
  for (int i = 0; i < 14; ++i) t.coef[i] = 100.0f + static_cast<float>(i);
  t.fprime = 5.0f;
  t.fdprime = 7.0f;
  return t;
}

Lookup lookup(std::string_view symbol, std::string_view radname, AtomType type = sentinel_type()) {
  Lookup r{type, "", false, {}};
  r.known = upform(symbol, r.type, radname, r.notes);
  r.listing = notes_text(r.notes);
  return r;
}

std::array<float, 14> coef_of(std::string_view symbol) {
  Lookup r = lookup(symbol, "dl");
  EXPECT_TRUE(r.known) << symbol;
  return r.type.coef;
}

// ---------------------------------------------------------------- X-ray table

struct TellingRow {
  const char* symbol;
  int z;
  std::array<float, 9> gauss;
  std::array<float, 4> high;
  std::array<float, 6> disp;  // Cu f', f''; Mo f', f''; Ag f', f''
};

const TellingRow kTellingRows[] = {
    {"H",
     1,
     {0.489918f, 20.6593f, 0.262003f, 7.74039f, 0.196767f, 49.5519f, 0.049879f, 2.20159f,
      0.001305f},
     {-100.0f, 0.0f, 0.0f, 0.0f},
     {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
    {"C",
     6,
     {2.31f, 20.8439f, 1.02f, 10.2075f, 1.5886f, 0.5687f, 0.865f, 51.6512f, 0.2156f},
     {1.7056f, -1.5676f, 1.1893f, -0.42715f},
     {0.0181f, 0.0091f, 0.0033f, 0.0016f, 0.0015f, 0.0009f}},
    {"O1-",
     8,
     {4.1916f, 12.8573f, 1.63969f, 4.17236f, 1.52673f, 47.0179f, -20.307f, -0.01404f, 21.9412f},
     {1.3053f, -0.83742f, -0.16738f, 0.475f},
     {0.0492f, 0.0322f, 0.0106f, 0.0060f, 0.0056f, 0.0036f}},
    {"Siv",
     14,
     {6.2915f, 2.4386f, 3.0353f, 32.3337f, 1.9891f, 0.6785f, 1.541f, 81.6937f, 1.1407f},
     {0.7f, -0.09888f, -0.8f, 0.55631f},
     {0.2541f, 0.3302f, 0.0817f, 0.0704f, 0.0522f, 0.0431f}},
    {"Fe",
     26,
     {11.7695f, 4.7611f, 7.3573f, 0.3072f, 3.5222f, 15.3535f, 2.3045f, 76.8805f, 1.0369f},
     {3.9979f, -2.1108f, 3.9817f, -2.7199f},
     {-1.1336f, 3.1974f, 0.3463f, 0.8444f, 0.2886f, 0.5448f}},
    {"Cf",
     98,
     {36.9185f, 0.437533f, 25.1995f, 3.00775f, 18.3317f, 12.4044f, 4.24391f, 83.7881f, 13.2674f},
     {4.1421f, -0.73977f, 0.93342f, -0.62981f},
     {-5.5545f, 16.7428f, -6.6561f, 5.0785f, -6.4144f, 8.193f}},
};

TEST(XrayTable, TellingRowsThroughLookup) {
  const char* radiations[] = {"Cu", "Mo", "Ag"};
  for (const TellingRow& row : kTellingRows) {
    for (int r = 0; r < 3; ++r) {
      SCOPED_TRACE(std::string(row.symbol) + " " + radiations[r]);
      Lookup l = lookup(row.symbol, radiations[r]);
      ASSERT_TRUE(l.known);
      EXPECT_EQ(l.listing, "");
      EXPECT_EQ(l.type.zat, row.z);
      for (int i = 0; i < 9; ++i) EXPECT_EQ(l.type.coef[i], row.gauss[i]) << "coef " << i;
      for (int i = 0; i < 4; ++i) EXPECT_EQ(l.type.coef[9 + i], row.high[i]) << "coef " << 9 + i;
      EXPECT_EQ(l.type.coef[13], std::string(row.symbol) == "O1-" ? 1.5f : 2.0f);
      EXPECT_EQ(l.type.fprime, row.disp[2 * r]);
      EXPECT_EQ(l.type.fdprime, row.disp[2 * r + 1]);
    }
  }
}

TEST(XrayTable, SizeOrderAndSymbols) {
  ASSERT_EQ(symtab.size(), 211u);
  std::set<int> elements;
  int last_z = 0;
  for (const XrayEntry& e : symtab) {
    EXPECT_EQ(e.symbol.size(), 4u) << e.symbol;
    EXPECT_NE(e.symbol[0], ' ') << e.symbol;
    EXPECT_GE(e.z, last_z) << e.symbol;
    last_z = e.z;
    elements.insert(e.z);
  }
  EXPECT_EQ(elements.size(), 98u);
  EXPECT_EQ(*elements.begin(), 1);
  EXPECT_EQ(*elements.rbegin(), 98);

  const std::vector<std::pair<int, std::string_view>> spots = {
      {0, "H   "},  {1, "H1- "},   {2, "He  "},   {9, "Cval"},   {12, "O1- "},
      {22, "Siv "}, {23, "Siva"},  {24, "Si4+"},  {35, "Sc3+"},  {36, "Ti  "},
      {39, "Ti4+"}, {207, "Am  "}, {208, "Cm  "}, {209, "Bk  "}, {210, "Cf  "}};
  for (const auto& [index, symbol] : spots) EXPECT_EQ(symtab[index].symbol, symbol) << index;
}

// Ions and valence forms carry the high-angle coefficients and the dispersion
// corrections of their element.
TEST(XrayTable, ElementColumnsSharedByAllEntriesOfAnElement) {
  const XrayEntry* first = &symtab[0];
  for (const XrayEntry& e : symtab) {
    if (e.z != first->z) first = &e;
    EXPECT_EQ(e.high, first->high) << e.symbol;
    EXPECT_EQ(e.disp, first->disp) << e.symbol;
  }
}

TEST(XrayTable, OnlySixIonsLackTheFourthGaussian) {
  std::set<std::string_view> found;
  for (const XrayEntry& e : symtab) {
    if (e.gauss[6] == 0.0f && e.gauss[7] == 0.0f) found.insert(e.symbol);
  }
  const std::set<std::string_view> expected = {"Mo6+", "Pd2+", "Ag2+", "Cd2+", "In3+", "Sb5+"};
  EXPECT_EQ(found, expected);
}

TEST(Upform, GaussianRangeEndsAt1Point5ForSevenIons) {
  std::set<std::string_view> short_range;
  for (const XrayEntry& e : symtab) {
    const float smax = coef_of(e.symbol)[13];
    EXPECT_TRUE(smax == 1.5f || smax == 2.0f) << e.symbol;
    if (smax == 1.5f) short_range.insert(e.symbol);
  }
  const std::set<std::string_view> expected = {"O1- ", "F1- ", "Sc3+", "Ti2+",
                                               "Ti3+", "Ti4+", "V3+ "};
  EXPECT_EQ(short_range, expected);
}

// -------------------------------------------------------------------- lookup

TEST(Upform, DispersionOnlyForTheThreeTubes) {
  struct Case {
    const char* radname;
    float fp_in, fdp_in, fp_out, fdp_out;
  };
  const Case cases[] = {
      {"Cu", 5.0f, 7.0f, -1.1336f, 3.1974f}, {"Mo", 5.0f, 7.0f, 0.3463f, 0.8444f},
      {"Ag", 0.0f, 0.0f, 0.2886f, 0.5448f},  {"dl", 5.0f, 7.0f, 5.0f, 7.0f},
      {"dl", 0.0f, 0.0f, 0.0f, 0.0f},        {"sy", -0.5f, 1.25f, -0.5f, 1.25f},
      {"cu", 5.0f, 7.0f, 5.0f, 7.0f},        {"CU", 5.0f, 7.0f, 5.0f, 7.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.radname) + " " + std::to_string(c.fp_in));
    AtomType t = sentinel_type();
    t.fprime = c.fp_in;
    t.fdprime = c.fdp_in;
    Lookup l = lookup("Fe", c.radname, t);
    ASSERT_TRUE(l.known);
    EXPECT_EQ(l.type.zat, 26);
    EXPECT_EQ(l.type.fprime, c.fp_out);
    EXPECT_EQ(l.type.fdprime, c.fdp_out);
  }
}

TEST(Upform, SymbolMatchesAllFourCharacters) {
  EXPECT_EQ(lookup("Fe", "Cu").type.zat, 26);
  EXPECT_EQ(lookup("Fe  ", "Cu").type.zat, 26);
  EXPECT_EQ(lookup("Fe3+", "Cu").type.zat, 26);
  EXPECT_EQ(lookup("Siv ", "Cu").type.zat, 14);
  EXPECT_EQ(lookup("Cval", "Cu").type.coef[0], 2.26069f);
}

TEST(Upform, UnknownSymbolsRefused) {
  struct Case {
    const char* symbol;
    const char* field;  // the symbol as it appears in the message
  };
  const Case cases[] = {{"Si", "Si  "},   {"fe", "fe  "}, {" Fe", " Fe "}, {" Fe ", " Fe "},
                        {"Si  ", "Si  "}, {"FE", "FE  "}, {"O2-", "O2- "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    Lookup l = lookup(c.symbol, "Cu");
    EXPECT_FALSE(l.known);
    EXPECT_EQ(l.listing, std::string(" The chemical symbol: ") + c.field +
                             " does not correspond to an atom/ion name\n"
                             " given in the Table 6.1.1.4 of the International Tables for"
                             " Crystallography,\n"
                             " Vol. C, p. 500 - 502\n");
    const AtomType s = sentinel_type();
    EXPECT_EQ(l.type.zat, s.zat);
    EXPECT_EQ(l.type.coef, s.coef);
    EXPECT_EQ(l.type.fprime, s.fprime);
    EXPECT_EQ(l.type.fdprime, s.fdprime);
  }
}

// ------------------------------------------------------------------------ f0

TEST(F0, CarbonAtTwoInBothForms) {
  std::array<float, 14> c = coef_of("C");
  EXPECT_NEAR(f0(c, 2.0f), 0.379f, 0.0005f);  // s = smax: four Gaussians
  c[13] = 1.9f;
  EXPECT_NEAR(f0(c, 2.0f), 0.372f, 0.0005f);  // high-angle form
  EXPECT_NEAR(f0(c, 0.0f), 5.9992f, 1e-5f);
}

TEST(F0, HydrogenVanishesAboveTwo) {
  const std::array<float, 14> h = coef_of("H");
  for (float s : {2.001f, 2.5f, 4.0f, 6.0f}) {
    EXPECT_EQ(f0(h, s), std::exp(-100.0f)) << s;
    EXPECT_GT(f0(h, s), 0.0f) << s;
  }
  EXPECT_GT(f0(h, 2.0f), 1e-4f);  // still the Gaussian form at s = 2
}

TEST(F0, OxygenIonSwitchesFormAbove1Point5) {
  const std::array<float, 14> o = coef_of("O1-");
  // Reference values of the two forms (double precision): Gaussian
  // 0.98260 at 1.5, 0.89108 at 1.6; high-angle 1.02792 at 1.5, 0.94368 at 1.6.
  EXPECT_NEAR(f0(o, 1.5f), 0.98260f, 2e-5f);
  EXPECT_NEAR(f0(o, 1.6f), 0.94368f, 2e-5f);
  EXPECT_NEAR(f0(o, std::nextafter(1.5f, 2.0f)), 1.02792f, 2e-5f);
}

TEST(F0, IonEqualsNeutralAtomAboveGaussianRange) {
  const std::pair<const char*, const char*> pairs[] = {
      {"Fe", "Fe3+"}, {"O", "O1-"}, {"Siv", "Si4+"}, {"Siv", "Siva"}, {"Ti", "Ti4+"}, {"U", "U6+"}};
  for (const auto& [atom, ion] : pairs) {
    SCOPED_TRACE(std::string(atom) + " " + ion);
    const std::array<float, 14> a = coef_of(atom);
    const std::array<float, 14> i = coef_of(ion);
    for (float s : {2.05f, 3.0f, 4.5f, 6.0f}) EXPECT_EQ(f0(a, s), f0(i, s)) << s;
    EXPECT_NE(f0(a, 0.5f), f0(i, 0.5f));
    for (const char* rad : {"Cu", "Mo", "Ag"}) {
      EXPECT_EQ(lookup(atom, rad).type.fprime, lookup(ion, rad).type.fprime) << rad;
      EXPECT_EQ(lookup(atom, rad).type.fdprime, lookup(ion, rad).type.fdprime) << rad;
    }
  }
  EXPECT_NEAR(f0(coef_of("Fe"), 2.5f), 2.19126f, 5e-5f);
}

TEST(F0, ReportTableHas120PointsFromZero) {
  AtomType t = lookup("C", "Cu").type;
  t.ftab.fill(-1.0f);
  fill_ftab(t);
  ASSERT_EQ(t.ftab.size(), 120u);
  EXPECT_EQ(t.ftab[0], f0(t.coef, 0.0f));
  EXPECT_NEAR(t.ftab[0], 5.9992f, 1e-5f);
  EXPECT_NEAR(t.ftab[40], 0.379f, 0.0005f);     // s = 2.0, still Gaussian
  EXPECT_NEAR(t.ftab[119], 0.0134205f, 2e-6f);  // s = 5.95
  for (int k = 1; k < 120; ++k) EXPECT_LT(t.ftab[k], t.ftab[k - 1]) << k;
}

// ----------------------------------------------------------------- neutrons

struct NeutronLookup {
  int z;
  float b;
  bool known = false;
  std::string listing;
  Notes notes;
};

NeutronLookup lookup_n(std::string_view symbol, float b_deck) {
  NeutronLookup r{-7, b_deck, false, "", {}};
  r.known = upform_n(symbol, r.z, r.b, r.notes);
  r.listing = notes_text(r.notes);
  return r;
}

TEST(UpformN, LengthsFromTableOrDeck) {
  struct Case {
    const char* symbol;
    float b_deck;
    int z;
    float b;
    const char* listing;
  };
  const Case cases[] = {
      {"Siv", 0.0f, 14, 4.149f, ""},
      {"Fe", 0.0f, 26, 9.54f, ""},
      {"Fe  ", 9.45f, 26, 9.45f, ""},
      {"H", 0.0f, 1, -3.739f, ""},
      {"Ti", 0.0f, 22, -3.438f, ""},
      {"V", 0.0f, 23, -0.3824f, ""},
      {"U", 0.0f, 92, 8.417f, ""},
      {"Po", 0.0f, 84, 0.0f, " The scattering length is not known for the atomic number  84\n"},
      {"Ac", 0.0f, 89, 0.0f, " The scattering length is not known for the atomic number  89\n"},
      {"Po", 3.5f, 84, 3.5f, ""},
      {"Fe", -1.0f, 26, -1.0f, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.symbol) + " " + std::to_string(c.b_deck));
    NeutronLookup r = lookup_n(c.symbol, c.b_deck);
    EXPECT_TRUE(r.known);
    EXPECT_EQ(r.z, c.z);
    EXPECT_EQ(r.b, c.b);
    EXPECT_EQ(r.listing, c.listing);
  }
}

TEST(UpformN, IonsAndUnknownSymbolsRefused) {
  for (const char* symbol : {"Fe3+", "Si", "fe", " Fe", "O1-", "Np"}) {
    SCOPED_TRACE(symbol);
    NeutronLookup r = lookup_n(symbol, 2.5f);
    std::string field(symbol);
    field.resize(4, ' ');
    EXPECT_FALSE(r.known);
    EXPECT_EQ(r.z, -7);
    EXPECT_EQ(r.b, 2.5f);
    EXPECT_EQ(r.listing,
              " The chemical symbol: " + field + " does not correspond to an atom name\n");
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_EQ(r.notes[0].kind, NoteKind::kError);
  }
}

TEST(NeutronTable, ElementsHydrogenToUranium) {
  ASSERT_EQ(neutron_table.size(), 92u);
  std::set<int> unknown;
  for (int k = 1; k <= 92; ++k) {
    const NeutronEntry& e = neutron_table[k - 1];
    // The neutron symbols are the neutral-atom symbols of the X-ray table.
    const XrayEntry* x = nullptr;
    for (const XrayEntry& xe : symtab) {
      if (xe.z == k) {
        x = &xe;
        break;
      }
    }
    ASSERT_NE(x, nullptr) << k;
    EXPECT_EQ(e.symbol, x->symbol) << k;
    const NeutronLookup r = lookup_n(e.symbol, 0.0f);
    EXPECT_EQ(r.z, k);
    if (!e.known) {
      unknown.insert(k);
      EXPECT_EQ(e.b, 0.0f) << k;
      EXPECT_NE(r.listing, "") << k;
      // A warning: the run goes on with b = 0.
      ASSERT_EQ(r.notes.size(), 1u) << k;
      EXPECT_EQ(r.notes[0].kind, NoteKind::kWarning) << k;
    } else {
      EXPECT_NE(e.b, 0.0f) << k;
      EXPECT_EQ(r.listing, "") << k;
    }
  }
  EXPECT_EQ(unknown, (std::set<int>{84, 85, 86, 87, 89}));
}

}  // namespace
}  // namespace korva
