// The forms of the block CRC that a build combines; see crc32.h for what they
// compute. Each build links one definition of each.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorl {

using BlockCrc = std::uint32_t (*)(std::uint32_t crc, const std::uint8_t* data, std::size_t length);

// The block CRC of a library, or slice-by-8 where the build has none.
[[nodiscard]] std::uint32_t CrcUpdateLibrary(std::uint32_t crc, const std::uint8_t* data,
                                             std::size_t length);

// A wide-vector CRC kernel that this machine can run, or nullptr. It takes
// blocks of kWideCrcMinimum bytes or more.
[[nodiscard]] BlockCrc WideCrcKernel();
constexpr std::size_t kWideCrcMinimum = 256;

}  // namespace vorl
