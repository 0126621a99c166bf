// korva-plan's checkpoint: the fuzz input (after its first byte) is written as
// the checkpoint file of a run in the private folder and opened with the
// run's fingerprint; every item read back is decoded with plan/item_codec. A
// record with a changed item number, a wrong length or sum, or cut short is
// dropped with everything after it, so that its item is computed again.
//
// The first byte (checkpoint_fuzz.hpp): with kSumsFixed the target makes
// every whole record's sum right before writing the file, so that changed
// item numbers and bytes reach the decoder rather than the sum's check;
// kWindowItems decodes the items as reflections of a window search, else as
// wavelengths of a map. What is checked:
//   - an item decoded is encoded to the same bytes again;
//   - after a finished item is added, the file opened again holds every item
//     it held and the new one, with its bytes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "checkpoint_fuzz.hpp"
#include "fuzz_common.hpp"
#include "plan/checkpoint.hpp"
#include "plan/item_codec.hpp"
#include "plan/planning_run.hpp"

namespace {

using namespace korva::plan;
using korva_fuzz::kCheckpointFile;
using korva_fuzz::kCheckpointFingerprint;
using korva_fuzz::kCheckpointItems;

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "checkpoint: %s\n", what);
  std::abort();
}

// Each whole record after the heading line given the sum of its bytes, as
// the reader walks them: number (4 bytes), length (8), bytes, sum (8).
void fix_sums(std::string& file) {
  const std::size_t head = file.find('\n');
  if (head == std::string::npos) return;
  for (std::size_t at = head + 1;;) {
    std::int32_t item = 0;
    std::uint64_t length = 0;
    if (file.size() - at < sizeof item + sizeof length) return;
    std::memcpy(&length, file.data() + at + sizeof item, sizeof length);
    const std::size_t body = at + sizeof item + sizeof length;
    if (length > file.size() - body || file.size() - body - length < sizeof(std::uint64_t)) return;
    const std::uint64_t sum = fnv1a(std::string_view(file.data() + at, body - at + length));
    std::memcpy(file.data() + body + length, &sum, sizeof sum);
    at = body + length + sizeof sum;
  }
}

// Decodes an item's bytes; when they are a whole result, they must be the
// encoding of what they decode to.
template <class Item>
void decode_item(const std::string& bytes) {
  Item item;
  try {
    decode(bytes, item);
  } catch (const korva::Failure&) {
    return;
  }
  if (encode(item) != bytes) fault("an item decoded does not encode to its bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  korva_fuzz::enter_work_folder();
  const unsigned flags = data[0];
  std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (flags & korva_fuzz::kSumsFixed) fix_sums(file);
  korva_fuzz::put_file(kCheckpointFile, file);
  std::vector<std::string> kept(kCheckpointItems);
  std::vector<bool> done(kCheckpointItems, false);
  int free_item = -1;
  try {
    Checkpoint c(kCheckpointFile, kCheckpointFingerprint, kCheckpointItems);
    int count = 0;
    for (int i = 0; i < kCheckpointItems; ++i) {
      if (!c.has(i)) {
        if (free_item < 0) free_item = i;
        continue;
      }
      ++count;
      done[i] = true;
      kept[i] = c.release(i);
      if (flags & korva_fuzz::kWindowItems) {
        decode_item<ReflectionWindows>(kept[i]);
      } else {
        decode_item<MapItem>(kept[i]);
      }
    }
    if (count != c.kept()) fault("the items read back are not those counted");
    if (free_item >= 0) c.add(free_item, "a finished item");
  } catch (const korva::Failure&) {
    ::unlink(kCheckpointFile);
    return 0;  // another run's checkpoint, or one that cannot be read
  }
  if (free_item >= 0) {
    Checkpoint again(kCheckpointFile, kCheckpointFingerprint, kCheckpointItems);
    for (int i = 0; i < kCheckpointItems; ++i) {
      const bool want = done[i] || i == free_item;
      if (again.has(i) != want) fault("an item was lost or gained by adding one");
      if (want && again.release(i) != (i == free_item ? "a finished item" : kept[i])) {
        fault("an item's bytes changed by adding one");
      }
    }
  }
  ::unlink(kCheckpointFile);
  return 0;
}
