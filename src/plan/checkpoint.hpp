// The checkpoint of a long planning run: every finished item (a reflection
// of a window search, a wavelength of a map) as it is done, so that a run
// killed by a batch system's time limit resumes where it stopped and ends
// with the same output as one run through.
//
// The file: a line "korva-plan checkpoint 3 <fingerprint> <items>", the
// fingerprint (FNV-1a, 64 bits) of the program's version, the deck, its
// measured-data file, the reflection list and everything of the command
// line that shapes the results; then one record per finished item: its
// number and length (4 and 8 bytes), its bytes (plan/item_codec.hpp) and the
// FNV-1a sum of all of these (8 bytes), each record written and synced to
// the disk before the item counts as done. A record cut short
// by the kill, and anything after it, is dropped on reading and written
// again.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace korva::plan {

// FNV-1a, 64 bits.
std::uint64_t fnv1a(std::string_view bytes, std::uint64_t h = 14695981039346656037ull);

class Checkpoint {
 public:
  // Opens the checkpoint `name` of a run of `items` items with this
  // fingerprint: created when it does not exist, read back when it does.
  // Throws a Failure when it belongs to another run or cannot be read or
  // written.
  Checkpoint(const std::string& name, std::uint64_t fingerprint, int items);
  ~Checkpoint();
  Checkpoint(const Checkpoint&) = delete;
  Checkpoint& operator=(const Checkpoint&) = delete;

  bool has(int item) const { return done_[static_cast<std::size_t>(item)]; }
  // The bytes of an item read back, handed over once.
  std::string release(int item) { return std::move(results_[static_cast<std::size_t>(item)]); }
  int kept() const { return kept_; }  // items read back from the file

  // Adds a finished item (from any thread); on the disk when it returns.
  // Throws a Failure when it cannot be written.
  void add(int item, const std::string& bytes);

  // Removes the file, once the run's outputs are published: the regular
  // file it is (a symbolic link to it stays), nothing else.
  void remove();

  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::string path_;  // the name with symbolic links followed: the file itself
  int fd_ = -1;
  std::vector<bool> done_;
  std::vector<std::string> results_;
  int kept_ = 0;
  std::mutex writing_;
};

}  // namespace korva::plan
