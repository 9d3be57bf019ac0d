#include "decode/block_kernels.h"

#include <atomic>
#include <cstring>
#include <new>

namespace vorl {
namespace {

constexpr unsigned kWideEntries = 1u << 16;

void FillWideSqueeze(WideShuffle* table) {
  for (unsigned removed = 0; removed < kWideEntries; ++removed) {
    std::uint8_t* const index = table[removed].index.data();
    std::memset(index, 0x80, 16);
    // The first group's shuffle, then the second's (which already points at
    // the second half) from where the first one's kept characters end; a
    // kSqueeze entry holds its indices lowest byte first.
    const unsigned low = removed & 0xFF;
    const unsigned high = removed >> 8;
    for (unsigned i = 0; i < 8; ++i) {
      index[i] = static_cast<std::uint8_t>(kSqueeze.first[low] >> (8 * i));
    }
    const unsigned kept = kSqueeze.kept[low];
    for (unsigned i = 0; i < kSqueeze.kept[high]; ++i) {
      index[kept + i] = static_cast<std::uint8_t>(kSqueeze.second[high] >> (8 * i));
    }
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
