// Built-in space-group table, raumgr (operators, exact translations, listing)
// and bravai (lattice-centring copies).
#include "crystal/symmetry.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "crystal/tables/spacegroups.hpp"

namespace korva {
namespace {

// ---------------------------------------------------------------------------
// Helpers

struct Loaded {
  Symmetry sym;
  std::string listing;
};

Loaded load(int sgno) {
  Loaded l;
  Notes out;
  raumgr(sgno, l.sym, out);
  l.listing = notes_text(out);
  return l;
}

// One operator row: translation and coefficients of x, y, z.
struct Row {
  float t = 0;
  std::array<float, 3> r{};
};
using Op = std::array<Row, 3>;

// Parses an operator written as in the International Tables, e.g.
// "-x+y,-x,z+2/3" or "x+1/2,-y+3/4,-z+1/4". Translations become the exact
// single-precision values raumgr stores.
Op parse_op(const std::string& text) {
  Op op;
  std::stringstream ss(text);
  std::string part;
  for (int i = 0; i < 3; ++i) {
    std::getline(ss, part, ',');
    size_t p = 0;
    while (p < part.size()) {
      float sign = 1;
      if (part[p] == '+' || part[p] == '-') sign = part[p++] == '-' ? -1.f : 1.f;
      const char c = part[p];
      if (c >= 'x' && c <= 'z') {
        op[i].r[c - 'x'] = sign;
        ++p;
      } else {
        const int num = part[p] - '0';
        const int den = part[p + 2] - '0';
        op[i].t = static_cast<float>(num) / static_cast<float>(den);
        p += 3;
      }
    }
  }
  return op;
}

std::vector<Op> parse_ops(const std::string& text) {
  std::vector<Op> ops;
  std::stringstream ss(text);
  std::string one;
  while (std::getline(ss, one, ';')) {
    one.erase(std::remove(one.begin(), one.end(), ' '), one.end());
    ops.push_back(parse_op(one));
  }
  return ops;
}

// ---------------------------------------------------------------------------
// The table as a whole

TEST(SpaceGroupTable, CountsAndLargestGroups) {
  int kind1 = 0, kind2 = 0, largest = 0;
  for (int g = 1; g <= tables::kSpaceGroupCount; ++g) {
    const tables::SpaceGroupEntry& e = tables::space_group(g);
    ASSERT_TRUE(e.kind == 1 || e.kind == 2) << g;
    (e.kind == 1 ? kind1 : kind2)++;
    largest = std::max(largest, e.nops);
    ASSERT_GE(e.nops, 1) << g;
    if (g >= 207) {
      EXPECT_EQ(e.nops, 24) << g;
    }
  }
  EXPECT_EQ(kind2, 92);
  EXPECT_EQ(kind1, 138);
  EXPECT_EQ(largest, 24);
}

TEST(SpaceGroupTable, SymbolsAreThirtyCharactersAsListed) {
  struct Case {
    int sgno;
    std::string symbol;
  };
  const Case cases[] = {
      {1, "P 1"},
      {14, "P 1 21/c 1"},
      {85, "P 4/n   ; origin at centre"},
      {86, "P 42/n  ; origin at centre"},
      {88, "I 41/a  ; origin at centre"},
      {146, "R 3  ; rhombohedral axes"},
      {167, "R -3 c ;rhombohedral axes"},
      {192, "P6/m c c"},
      {227, "F d -3 m ; origin at centre"},
      {230, "I a -3 d"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(load(c.sgno).sym.sgsym, c.symbol + std::string(30 - c.symbol.size(), ' ')) << c.sgno;
  }
  for (int g = 1; g <= tables::kSpaceGroupCount; ++g) {
    const std::string s = load(g).sym.sgsym;
    ASSERT_EQ(s.size(), 30u) << g;
    EXPECT_NE(s[0], ' ') << g;
  }
}

// ---------------------------------------------------------------------------
// raumgr: operators, order, centric

TEST(Raumgr, ExampleGroupsOperatorsInOrder) {
  struct Case {
    int sgno;
    int centric;
    int ns;
    std::string ops;  // all stored operators, or the first ones
  };
  const Case cases[] = {
      {1, 2, 1, "x,y,z"},
      {2, 1, 1, "x,y,z"},
      {14, 1, 2, "x,y,z; -x,y+1/2,-z+1/2"},
      {19, 2, 4, "x,y,z; -x+1/2,-y,z+1/2; -x,y+1/2,-z+1/2; x+1/2,-y+1/2,-z"},
      {105, 2, 8, "x,y,z; -x,-y,z; -y,x,z+1/2; y,-x,z+1/2; x,-y,z; -x,y,z; -y,-x,z+1/2; y,x,z+1/2"},
      {146, 2, 3, "x,y,z; z,x,y; y,z,x"},
      {148, 1, 3, "x,y,z; z,x,y; y,z,x"},
      {155, 2, 6, "x,y,z; z,x,y; y,z,x; -y,-x,-z; -x,-z,-y; -z,-y,-x"},
      {160, 2, 6, "x,y,z; z,x,y; y,z,x; y,x,z; x,z,y; z,y,x"},
      {161, 2, 6, "x,y,z; z,x,y; y,z,x; y+1/2,x+1/2,z+1/2; x+1/2,z+1/2,y+1/2; z+1/2,y+1/2,x+1/2"},
      {166, 1, 6, "x,y,z; z,x,y; y,z,x; -y,-x,-z; -x,-z,-y; -z,-y,-x"},
      {167, 1, 6,
       "x,y,z; z,x,y; y,z,x; -y+1/2,-x+1/2,-z+1/2; -x+1/2,-z+1/2,-y+1/2; "
       "-z+1/2,-y+1/2,-x+1/2"},
      {169, 2, 6, "x,y,z; -y,x-y,z+1/3; -x+y,-x,z+2/3; -x,-y,z+1/2; y,-x+y,z+5/6; x-y,x,z+1/6"},
      {176, 1, 6, "x,y,z; -y,x-y,z; -x+y,-x,z; -x,-y,z+1/2; y,-x+y,z+1/2; x-y,x,z+1/2"},
      {227, 1, 24, "x,y,z; -x+3/4,-y+1/4,z+1/2; -x+1/4,y+1/2,-z+3/4; x+1/2,-y+3/4,-z+1/4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sgno);
    const Symmetry sym = load(c.sgno).sym;
    EXPECT_EQ(sym.ns, c.ns);
    EXPECT_EQ(sym.centrosymmetric, c.centric == 1);  // the deck's code: 1 centrosymmetric
    const std::vector<Op> ops = parse_ops(c.ops);
    ASSERT_LE(static_cast<int>(ops.size()), sym.ns);
    for (size_t n = 0; n < ops.size(); ++n) {
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sym.t[n][i], ops[n][i].t) << "operator " << n + 1 << " row " << i + 1;
        for (int k = 0; k < 3; ++k) {
          EXPECT_EQ(sym.r[n][i][k], ops[n][i].r[k]) << "operator " << n + 1 << " row " << i + 1;
        }
      }
    }
  }
}

TEST(Raumgr, SnapsStoredDecimalsToExactValues) {
  // Group 169 (P 61): operator 5 z row stored as 0.833, operator 6 as 0.166666.
  const tables::SpaceGroupEntry& e = tables::space_group(169);
  EXPECT_EQ(e.ops[4].t[2], 0.833f);
  EXPECT_EQ(e.ops[5].t[2], 0.166666f);
  const Symmetry sym = load(169).sym;
  EXPECT_EQ(sym.t[4][2], 5.f / 6);
  EXPECT_EQ(sym.t[5][2], 1.f / 6);
  EXPECT_EQ(sym.t[1][2], 1.f / 3);
  EXPECT_EQ(sym.t[2][2], 2.f / 3);

  // Every translation of every group ends as one of the exact values.
  const std::set<float> exact = {0.f, 1.f / 6, 0.25f, 1.f / 3, 0.5f, 2.f / 3, 0.75f, 5.f / 6};
  for (int g = 1; g <= tables::kSpaceGroupCount; ++g) {
    const Symmetry s = load(g).sym;
    for (int n = 0; n < s.ns; ++n) {
      for (int i = 0; i < 3; ++i) ASSERT_EQ(exact.count(s.t[n][i]), 1u) << g << " " << n;
    }
  }
}

// ---------------------------------------------------------------------------
// raumgr: the listing

TEST(Raumgr, ListingCharacterForCharacter) {
  struct Case {
    int sgno;
    std::string heading;
    std::vector<std::string> lines;  // after the title line
  };
  const Case cases[] = {
      {1,
       " Space-group-Nr.   :   1      Non-Centrosymmetric Space-group: P 1                         "
       "  ",
       {"   +x    ,     +y  ,       +z"}},
      {2,
       " Space-group-Nr.   :   2      Centrosymmetric     Space-group: P -1                        "
       "  ",
       {"   +x    ,     +y  ,       +z"}},
      {14,
       " Space-group-Nr.   :  14      Centrosymmetric     Space-group: P 1 21/c 1                  "
       "  ",
       {"   +x    ,     +y  ,       +z;     -x    ,1/2  +y  ,1/2    -z"}},
      {19,
       " Space-group-Nr.   :  19      Non-Centrosymmetric Space-group: P 21 21 21                  "
       "  ",
       {"   +x    ,     +y  ,       +z;  1/2-x    ,     -y  ,1/2    +z;     -x    ,1/2  +y  ,"
        "1/2    -z;  1/2+x    ,1/2  -y  ,       -z"}},
      {105,
       " Space-group-Nr.   : 105      Non-Centrosymmetric Space-group: P 42 m c                    "
       "  ",
       {"   +x    ,     +y  ,       +z;     -x    ,     -y  ,       +z;       -y  ,   +x    ,"
        "1/2    +z;       +y  ,   -x    ,1/2    +z;",
        "   +x    ,     -y  ,       +z;     -x    ,     +y  ,       +z;       -y  ,   -x    ,"
        "1/2    +z;       +y  ,   +x    ,1/2    +z"}},
      {146,
       " Space-group-Nr.   : 146      Non-Centrosymmetric Space-group: R 3  ; rhombohedral axes    "
       "  ",
       {"   +x    ,     +y  ,       +z;         +z,   +x    ,     +y  ;       +y  ,       +z,"
        "   +x    "}},
      {169,
       " Space-group-Nr.   : 169      Non-Centrosymmetric Space-group: P 61                        "
       "  ",
       {"   +x    ,     +y  ,       +z;       -y  ,   +x-y  ,1/3    +z;     -x+y  ,   -x    ,"
        "2/3    +z;     -x    ,     -y  ,1/2    +z;",
        "     +y  ,   -x+y  ,5/6    +z;     +x-y  ,   +x    ,1/6    +z"}},
      {176,
       " Space-group-Nr.   : 176      Centrosymmetric     Space-group: P 63/m                      "
       "  ",
       {"   +x    ,     +y  ,       +z;       -y  ,   +x-y  ,       +z;     -x+y  ,   -x    ,"
        "       +z;     -x    ,     -y  ,1/2    +z;",
        "     +y  ,   -x+y  ,1/2    +z;     +x-y  ,   +x    ,1/2    +z"}},
      {227,
       " Space-group-Nr.   : 227      Centrosymmetric     Space-group: F d -3 m ; origin at centre "
       "  ",
       {"   +x    ,     +y  ,       +z;  3/4-x    ,1/4  -y  ,1/2    +z;  1/4-x    ,1/2  +y  ,"
        "3/4    -z;  1/2+x    ,3/4  -y  ,1/4    -z;",
        "       +z,   +x    ,     +y  ;  1/2    +z,3/4-x    ,1/4  -y  ;  3/4    -z,1/4-x    ,"
        "1/2  +y  ;  1/4    -z,1/2+x    ,3/4  -y  ;",
        "     +y  ,       +z,   +x    ;  1/4  -y  ,1/2    +z,3/4-x    ;  1/2  +y  ,3/4    -z,"
        "1/4-x    ;  3/4  -y  ,1/4    -z,1/2+x    ;",
        "3/4  +y  ,1/4+x    ,1/2    -z;       -y  ,   -x    ,       -z;  1/4  +y  ,1/2-x    ,"
        "3/4    +z;  1/2  -y  ,3/4+x    ,1/4    +z;",
        "3/4+x    ,1/4    +z,1/2  -y  ;  1/2-x    ,3/4    +z,1/4  +y  ;     -x    ,       -z,"
        "     -y  ;  1/4+x    ,1/2    -z,3/4  +y  ;",
        "3/4    +z,1/4  +y  ,1/2-x    ;  1/4    +z,1/2  -y  ,3/4+x    ;  1/2    -z,3/4  +y  ,"
        "1/4+x    ;         -z,     -y  ,   -x    "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sgno);
    const Loaded l = load(c.sgno);
    char title[32];
    std::snprintf(title, sizeof title, "%3d symmetry operators:", l.sym.ns);
    std::string expected = c.heading + "\n" + title + "\n";
    for (const std::string& line : c.lines) expected += line + "\n";
    EXPECT_EQ(l.listing, expected);
  }
  // Group 1: the single operator line is 29 characters long; every heading 93.
  EXPECT_EQ(cases[0].lines[0].size(), 29u);
  for (const Case& c : cases) EXPECT_EQ(c.heading.size(), 93u) << c.sgno;
}

// ---------------------------------------------------------------------------
// Property: every group's full operator set is a group modulo lattice
// translations.

// An operator with integer coefficients and the translation in twelfths,
// reduced into 0..11.
struct IntOp {
  std::array<std::array<int, 3>, 3> r{};
  std::array<int, 3> t{};
  auto operator<=>(const IntOp&) const = default;
};

int mod12(int v) { return ((v % 12) + 12) % 12; }

IntOp compose(const IntOp& a, const IntOp& b) {  // a after b
  IntOp c;
  for (int i = 0; i < 3; ++i) {
    int t = a.t[i];
    for (int k = 0; k < 3; ++k) {
      t += a.r[i][k] * b.t[k];
      for (int m = 0; m < 3; ++m) c.r[i][k] += a.r[i][m] * b.r[m][k];
    }
    c.t[i] = mod12(t);
  }
  return c;
}

TEST(Raumgr, FullOperatorSetIsClosedWithoutDuplicates) {
  for (int g = 1; g <= tables::kSpaceGroupCount; ++g) {
    SCOPED_TRACE(g);
    const Symmetry sym = load(g).sym;
    std::vector<IntOp> base;
    for (int n = 0; n < sym.ns; ++n) {
      IntOp op;
      for (int i = 0; i < 3; ++i) {
        const float twelfths = sym.t[n][i] * 12.f;
        op.t[i] = mod12(static_cast<int>(std::lround(twelfths)));
        ASSERT_NEAR(twelfths, std::round(twelfths), 1e-4f);
        for (int k = 0; k < 3; ++k) op.r[i][k] = static_cast<int>(sym.r[n][i][k]);
      }
      base.push_back(op);
    }
    if (sym.centrosymmetric) {
      const size_t half = base.size();
      for (size_t n = 0; n < half; ++n) {
        IntOp inv = base[n];
        for (int i = 0; i < 3; ++i) {
          inv.t[i] = mod12(-inv.t[i]);
          for (int k = 0; k < 3; ++k) inv.r[i][k] = -inv.r[i][k];
        }
        base.push_back(inv);
      }
    }
    std::vector<std::array<int, 3>> centring = {{0, 0, 0}};
    switch (sym.sgsym[0]) {
      case 'I':
        centring.push_back({6, 6, 6});
        break;
      case 'A':
        centring.push_back({0, 6, 6});
        break;
      case 'B':
        centring.push_back({6, 0, 6});
        break;
      case 'C':
        centring.push_back({6, 6, 0});
        break;
      case 'F':
        centring.insert(centring.end(), {{6, 6, 0}, {6, 0, 6}, {0, 6, 6}});
        break;
      default:
        break;
    }
    std::vector<IntOp> full;
    for (const auto& c : centring) {
      for (IntOp op : base) {
        for (int i = 0; i < 3; ++i) op.t[i] = mod12(op.t[i] + c[i]);
        full.push_back(op);
      }
    }
    const std::set<IntOp> set(full.begin(), full.end());
    EXPECT_EQ(set.size(), full.size()) << "duplicate operators";
    IntOp identity;
    for (int i = 0; i < 3; ++i) identity.r[i][i] = 1;
    EXPECT_EQ(full.front(), identity);
    for (const IntOp& a : full) {
      for (const IntOp& b : full) {
        ASSERT_EQ(set.count(compose(a, b)), 1u) << "product outside the set";
      }
    }
  }
}

// ---------------------------------------------------------------------------
// bravai

Atom make_atom(float typ, float x, float y, float z) {
  Atom a;
  a.typ = typ;
  a.occ = 0.25f * typ;
  a.xyz = {x, y, z};
  for (int i = 0; i < 6; ++i) a.b[i] = 0.001f * (i + 1) + typ;
  return a;
}

Crystal deck_crystal(const std::vector<Atom>& atoms) {
  Crystal c;
  c.nat = static_cast<int>(atoms.size());
  c.atoms.assign(4 * atoms.size(), Atom{});
  std::copy(atoms.begin(), atoms.end(), c.atoms.begin());
  return c;
}

void expect_shifted(const Atom& copy, const Atom& src, const std::array<float, 3>& v) {
  EXPECT_EQ(copy.typ, src.typ);
  EXPECT_EQ(copy.occ, src.occ);
  EXPECT_EQ(copy.b, src.b);
  for (int c = 0; c < 3; ++c) {
    if (v[c] == 0) {
      // A plain copy: even a negative zero keeps its sign.
      EXPECT_EQ(std::signbit(copy.xyz[c]), std::signbit(src.xyz[c])) << c;
      EXPECT_EQ(copy.xyz[c], src.xyz[c]) << c;
    } else {
      EXPECT_EQ(copy.xyz[c], src.xyz[c] + 0.5f) << c;
    }
  }
}

TEST(Bravai, FaceCentringGivesFourBlocksInOrder) {
  const Atom a1 = make_atom(1, 0.7f, -0.0f, 0.1f);
  const Atom a2 = make_atom(2, 0.25f, 0.6f, -0.0f);
  Crystal c = deck_crystal({a1, a2});
  bravai("F d -3 m ; origin at centre   ", c);
  EXPECT_EQ(c.nat, 8);
  EXPECT_EQ(c.atoms.size(), 8u);  // the reserved 4 x nat, exactly filled
  const std::array<std::array<float, 3>, 3> v = {
      {{0.5f, 0.5f, 0}, {0.5f, 0, 0.5f}, {0, 0.5f, 0.5f}}};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    expect_shifted(c.atoms[2 + 2 * k], a1, v[k]);  // atoms 3, 5, 7
    expect_shifted(c.atoms[3 + 2 * k], a2, v[k]);  // atoms 4, 6, 8
  }
  // Not reduced into the cell: 0.7 becomes 1.2.
  EXPECT_EQ(c.atoms[2].xyz[0], 0.7f + 0.5f);
  EXPECT_GT(c.atoms[2].xyz[0], 1.f);
  // The deck's atoms are unchanged.
  EXPECT_EQ(c.atoms[0].xyz, a1.xyz);
  EXPECT_EQ(c.atoms[1].xyz, a2.xyz);
}

TEST(Bravai, OneBlockLettersAndLettersWithoutCentring) {
  struct Case {
    std::string sgsym;
    int blocks;
    std::array<float, 3> v;
  };
  const Case cases[] = {
      {"I 4/m m m", 1, {0.5f, 0.5f, 0.5f}},
      {"A m m 2", 1, {0, 0.5f, 0.5f}},
      {"B", 1, {0.5f, 0, 0.5f}},
      {"C 1 2/c 1", 1, {0.5f, 0.5f, 0}},
      {"P 1", 0, {}},
      {"R 3  ; rhombohedral axes", 0, {}},
      {"i 4/m m m", 0, {}},
      {"f m -3 m", 0, {}},
      {" F", 0, {}},
  };
  const Atom a1 = make_atom(1, 0.7f, -0.0f, 0.9f);
  const Atom a2 = make_atom(3, 0.0f, 0.5f, 0.125f);
  const Atom a3 = make_atom(2, 0.3f, 0.2f, -0.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sgsym);
    Crystal cr = deck_crystal({a1, a2, a3});
    const std::vector<Atom> before = cr.atoms;
    bravai(c.sgsym, cr);
    EXPECT_EQ(cr.nat, 3 * (c.blocks + 1));
    if (c.blocks == 0) {
      for (size_t j = 0; j < before.size(); ++j) {
        EXPECT_EQ(cr.atoms[j].xyz, before[j].xyz);
        EXPECT_EQ(cr.atoms[j].typ, before[j].typ);
      }
    } else {
      expect_shifted(cr.atoms[3], a1, c.v);
      expect_shifted(cr.atoms[4], a2, c.v);
      expect_shifted(cr.atoms[5], a3, c.v);
    }
  }
}

TEST(Bravai, NoAtomsStayNone) {
  for (const char* s : {"P", "I", "A", "B", "C", "F", "R"}) {
    Crystal c;
    bravai(s, c);
    EXPECT_EQ(c.nat, 0) << s;
  }
}

}  // namespace
}  // namespace korva
