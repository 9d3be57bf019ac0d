// The table of shuffles for groups of sixteen, built at run time, entry by
// entry: each must pack exactly the characters that a group keeps, in order,
// and make zero bytes of the rest.
#include "decode/block_kernels.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace vorl {
namespace {

// The shuffle indices that pack the characters of a group of sixteen not
// marked in `removed` (bit i: character i) to its front, 0x80 after them.
std::array<std::uint8_t, 16> PackedIndices(unsigned removed) {
  std::array<std::uint8_t, 16> indices{};
  indices.fill(0x80);
  unsigned kept = 0;
  for (unsigned i = 0; i < 16; ++i) {
    if (((removed >> i) & 1) == 0) indices[kept++] = static_cast<std::uint8_t>(i);
  }
  return indices;
}

TEST(SqueezeTablesTest, EveryGroupOfSixteen) {
  const WideShuffle* const wide = WideSqueeze();
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(WideSqueeze(), wide) << "the table is built once";
  for (unsigned removed = 0; removed < (1u << 16); ++removed) {
    ASSERT_EQ(wide[removed].index, PackedIndices(removed)) << "removed " << removed;
  }
}

}  // namespace
}  // namespace vorl
