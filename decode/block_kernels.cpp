#include "decode/block_kernels.h"

#include <array>
#include <atomic>
#include <cstring>
#include <new>

namespace vorl {
namespace {

constexpr unsigned kWideEntries = 1u << 16;

// A shuffle of kSqueeze as its eight index bytes, lowest first, with 0x80 in
// each byte past the group's kept characters.
using GroupShuffle = std::array<std::uint8_t, 8>;

GroupShuffle BytesOf(std::uint64_t shuffle, unsigned kept) {
  GroupShuffle bytes;
  for (unsigned i = 0; i < 8; ++i) {
    bytes[i] = i < kept ? static_cast<std::uint8_t>(shuffle >> (8 * i)) : std::uint8_t{0x80};
  }
  return bytes;
}

void FillWideSqueeze(WideShuffle* table) {
  std::array<GroupShuffle, 256> first;
  std::array<GroupShuffle, 256> second;
  for (unsigned removed = 0; removed < 256; ++removed) {
    first[removed] = BytesOf(kSqueeze.first[removed], kSqueeze.kept[removed]);
    second[removed] = BytesOf(kSqueeze.second[removed], kSqueeze.kept[removed]);
  }
  // The first group's shuffle, then the second's (which already points at
  // the second half) from where the first one's kept characters end.
  for (unsigned removed = 0; removed < kWideEntries; ++removed) {
    std::uint8_t* const index = table[removed].index.data();
    const unsigned low = removed & 0xFF;
    std::memset(index + 8, 0x80, 8);
    std::memcpy(index, first[low].data(), 8);
    std::memcpy(index + kSqueeze.kept[low], second[removed >> 8].data(), 8);
  }
}

}  // namespace

const WideShuffle* WideSqueeze() {
  // Kept for the whole run once built; where memory is short, the next call
  // tries again.
  static std::atomic<const WideShuffle*> built{nullptr};
  const WideShuffle* table = built.load(std::memory_order_acquire);
  if (table != nullptr) return table;
  auto* fresh = new (std::nothrow) WideShuffle[kWideEntries];
  if (fresh == nullptr) return nullptr;
  FillWideSqueeze(fresh);
  if (!built.compare_exchange_strong(table, fresh, std::memory_order_acq_rel)) {
    delete[] fresh;
    return table;
  }
  return fresh;
}

}  // namespace vorl
