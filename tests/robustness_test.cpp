// Input from other systems and out-of-range values: the record layer and
// the sphere tables.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "crystal/absorption.hpp"
#include "crystal/extinction.hpp"
#include "crystal/structure_factor.hpp"
#include "core/record.hpp"

namespace {

using korva::rec::FreeTarget;
using korva::rec::RecordFile;

// A UTF-8 byte-order mark is dropped before the first record only; later
// the same bytes are text like any other. Step back and re-read give the
// record without it.
TEST(RecordFileByteOrderMark, DroppedAtTheStartOnly) {
  std::istringstream in("\xEF\xBB\xBFtitle\r\n\xEF\xBB\xBFsecond\n");
  RecordFile file(in);
  std::string line;
  ASSERT_EQ(file.next(line), 0);
  EXPECT_EQ(line, "title");
  file.back();
  ASSERT_EQ(file.next(line), 0);
  EXPECT_EQ(line, "title");
  ASSERT_EQ(file.next(line), 0);
  EXPECT_EQ(line, "\xEF\xBB\xBFsecond");
  EXPECT_LT(file.next(line), 0);
}

TEST(RecordFileByteOrderMark, FreeReadOfAMarkedFirstLine) {
  for (const char* text : {"\xEF\xBB\xBF"
                           "1 2.5\n",
                           "\xEF\xBB\xBF\n1 2.5\n", "\xEF\xBB\xBF"}) {
    std::istringstream in(text);
    RecordFile file(in);
    int i = 0;
    float r = 0;
    const FreeTarget t[] = {&i, &r};
    const int status = korva::rec::read_free(file, t);
    if (std::string(text).size() > 3) {
      EXPECT_EQ(status, 0) << text;
      EXPECT_EQ(i, 1);
      EXPECT_EQ(r, 2.5f);
    } else {
      EXPECT_LT(status, 0);  // the mark alone is an empty record, then the end
    }
  }
  // Only the whole mark is dropped; a part of it is a bad value.
  std::istringstream in(
      "\xEF\xBB"
      "1 2.5\n");
  RecordFile file(in);
  int i = 0;
  float r = 0;
  const FreeTarget t[] = {&i, &r};
  EXPECT_GT(korva::rec::read_free(file, t), 0);
}

}  // namespace

namespace {

// Regression (fuzzing): a deck with a negative occupancy gives a negative
// mu R, and the absorption table was read before its first row. Arguments
// outside the tables are read at the nearest edge.
TEST(SphereTablesOutsideTheirRange, ReadAtTheNearestEdge) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(korva::absor1(-1.2f, 30.0f), korva::absor1(0.0f, 30.0f));
  EXPECT_EQ(korva::absor1(nan, 30.0f), korva::absor1(0.0f, 30.0f));
  EXPECT_EQ(korva::absor1(1e30f, 30.0f), korva::absor1(31.5f, 30.0f));
  EXPECT_EQ(korva::absor1(2.0f, -15.0f), korva::absor1(2.0f, 0.0f));
  EXPECT_EQ(korva::absor1(2.0f, 1e30f), korva::absor1(2.0f, 90.0f));
  EXPECT_EQ(korva::absor1(2.0f, nan), korva::absor1(2.0f, 0.0f));
  korva::ExtinctionTable table;
  korva::chuk1(table);
  EXPECT_EQ(korva::chuk(-0.5f, 30.0f, table), korva::chuk(0.0f, 30.0f, table));
  EXPECT_EQ(korva::chuk(nan, 30.0f, table), korva::chuk(0.0f, 30.0f, table));
  EXPECT_EQ(korva::chuk(1.0f, -20.0f, table), korva::chuk(1.0f, 0.0f, table));
  EXPECT_EQ(korva::chuk(1.0f, inf, table), korva::chuk(1.0f, 90.0f, table));
  EXPECT_EQ(korva::chuk(1e30f, 30.0f, table), korva::chuk(30.0f, 30.0f, table) * 30.0f / 1e30f);
}

}  // namespace

// Indices far beyond any sphere (from a data file, or explicit symmetry lines
// with absurd coefficients) give a finite structure factor, never an integer
// overflow.
TEST(StructureFactorIndices, HugeTransformedIndicesStayDefined) {
  korva::Symmetry sym;
  sym.ns = 1;
  sym.centrosymmetric = false;
  sym.r[0] = {{{1e5f, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  korva::Crystal c;
  c.nat = c.ntyp = 1;
  c.types.resize(1);
  c.types[0].coef = {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
  c.atoms.resize(1);
  c.atoms[0].typ = 1;
  c.atoms[0].occ = 1;
  c.atoms[0].xyz = {0.1f, 0.2f, 0.3f};
  korva::SfWork work;
  korva::sf_prepare(work, sym, c);
  korva::Notes listing;
  for (int h : {46341, 99999, -99999}) {
    const auto sf = korva::fcalc1(h, 70000, -99999, 0.5f, sym, c, work, listing);
    ASSERT_TRUE(sf) << h;
    EXPECT_TRUE(std::isfinite(sf->f)) << h;
  }
}

// Records up to 65536 characters are read; a longer one ends the reading at
// its bound, and so does every later read; the end of the input stays an
// end (negative), not a failure.
TEST(RecordFileBound, LongestRecordAndTheOneBeyond) {
  using korva::rec::kMaxRecord;
  using korva::rec::ReadFailure;
  const std::string longest(kMaxRecord, 'x');
  std::istringstream in("first\n" + longest + "\n" + longest.substr(1) + "\r\n" + longest +
                        "y\nlast\n");
  RecordFile file(in);
  std::string line;
  ASSERT_EQ(file.next(line), 0);
  ASSERT_EQ(file.next(line), 0);
  EXPECT_EQ(line, longest);
  ASSERT_EQ(file.next(line), 0);  // a carriage return counts, and is then removed
  EXPECT_EQ(line.size(), kMaxRecord - 1);
  EXPECT_GT(file.next(line), 0);
  EXPECT_EQ(file.failure(), ReadFailure::record_too_long);
  EXPECT_EQ(file.failed_record(), 4);
  EXPECT_GT(file.next(line), 0);
  std::istringstream end("no line end");
  RecordFile last(end);
  ASSERT_EQ(last.next(line), 0);
  EXPECT_EQ(line, "no line end");
  EXPECT_LT(last.next(line), 0);
  EXPECT_EQ(last.failure(), ReadFailure::none);
}
