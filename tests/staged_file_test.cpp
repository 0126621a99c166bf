// The staged output file: the final name sees the earlier file or the
// complete new one, never a part; links are followed; what is not
// published leaves no trace.
#include "core/staged_file.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/text_files.hpp"

namespace fs = std::filesystem;

namespace {

using korva::StagedFile;
using korva_test::slurp;

struct Folder {
  fs::path dir = fs::temp_directory_path() / ("korva-staged-" + std::to_string(::getpid()));
  Folder() {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~Folder() { fs::remove_all(dir); }
  int entries() const {
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
    return n;
  }
};

TEST(StagedFile, PublishedOnlyWhenCommitted) {
  Folder f;
  const std::string name = (f.dir / "d.ps").string();
  std::ofstream(name) << "earlier\n";
  ::chmod(name.c_str(), 0640);
  {
    StagedFile out;
    ASSERT_TRUE(out.open(name)) << out.error();
    out.stream() << "new\n";
    out.stream().flush();
    EXPECT_EQ(slurp(name), "earlier\n");  // the new text is in the temporary
    EXPECT_EQ(f.entries(), 2);
    out.discard();
  }
  EXPECT_EQ(slurp(name), "earlier\n");
  EXPECT_EQ(f.entries(), 1);
  {
    StagedFile out;
    ASSERT_TRUE(out.open(name));
    out.stream() << "new\n";
  }  // not committed: removed with the object
  EXPECT_EQ(slurp(name), "earlier\n");
  EXPECT_EQ(f.entries(), 1);
  StagedFile out;
  ASSERT_TRUE(out.open(name));
  out.stream() << "new\n";
  ASSERT_TRUE(out.commit()) << out.error();
  EXPECT_EQ(slurp(name), "new\n");
  EXPECT_EQ(f.entries(), 1);
  struct stat st{};
  ASSERT_EQ(::stat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the replaced file's permissions
}

TEST(StagedFile, LinkStaysAndItsTargetIsReplaced) {
  Folder f;
  fs::create_directories(f.dir / "store");
  std::ofstream(f.dir / "store" / "d.ps") << "earlier\n";
  fs::create_symlink("store/d.ps", f.dir / "d.ps");
  StagedFile out;
  ASSERT_TRUE(out.open((f.dir / "d.ps").string())) << out.error();
  out.stream() << "new\n";
  ASSERT_TRUE(out.commit()) << out.error();
  EXPECT_TRUE(fs::is_symlink(f.dir / "d.ps"));
  EXPECT_EQ(slurp(f.dir / "store" / "d.ps"), "new\n");
}

TEST(StagedFile, RefusedNames) {
  Folder f;
  fs::create_directories(f.dir / "plots");
  struct Case {
    std::string name, error;
  };
  for (const Case& c : {Case{"", "no file name"}, Case{(f.dir / "plots").string(), "is a folder"},
                        Case{(f.dir / "none" / "d.ps").string(), "No such file or directory"}}) {
    StagedFile out;
    EXPECT_FALSE(out.open(c.name)) << c.name;
    EXPECT_EQ(out.error(), c.error) << c.name;
    EXPECT_FALSE(out.is_open());
  }
  EXPECT_EQ(f.entries(), 1);
}

}  // namespace

// A temporary of the same name that no run holds (left by a killed one) goes
// when the name is staged again; one that a live run holds stays, as do
// other names' temporaries.
TEST(StagedFile, StaleTemporariesOfTheNameRemoved) {
  Folder f;
  const std::string name = (f.dir / "d.ps").string();
  for (const char* t : {".d.ps.korva-AAAAAA", ".d.ps.korva-BBBBBB", ".e.ps.korva-CCCCCC"}) {
    std::ofstream(f.dir / t) << "left by a killed run\n";
  }
  const int held = ::open((f.dir / ".d.ps.korva-BBBBBB").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);  // as a live run holds its own
  StagedFile out;
  ASSERT_TRUE(out.open(name)) << out.error();
  EXPECT_FALSE(fs::exists(f.dir / ".d.ps.korva-AAAAAA"));
  EXPECT_TRUE(fs::exists(f.dir / ".d.ps.korva-BBBBBB"));
  EXPECT_TRUE(fs::exists(f.dir / ".e.ps.korva-CCCCCC"));
  // This run's own temporary is held: a second staging of the name keeps it.
  StagedFile second;
  ASSERT_TRUE(second.open(name));
  EXPECT_TRUE(fs::exists(out.temporary()));
  ::close(held);
  out.stream() << "new\n";
  ASSERT_TRUE(out.commit());
  EXPECT_EQ(slurp(name), "new\n");
}
