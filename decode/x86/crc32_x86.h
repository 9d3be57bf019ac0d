// The x86-64 block CRC kernel.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorl {

// CrcUpdate by folding 256-bit registers with VPCLMULQDQ, for any `length`
// (below 256 bytes it is slice-by-8). Call it only where the processor
// reports AVX2, VPCLMULQDQ and PCLMULQDQ.
[[nodiscard]] std::uint32_t CrcUpdateVpclmul(std::uint32_t crc, const std::uint8_t* data,
                                             std::size_t length);

// The same with 512-bit registers, for lengths from 512 bytes (shorter ones go
// to CrcUpdateVpclmul). Call it only where the processor reports AVX512F as
// well.
[[nodiscard]] std::uint32_t CrcUpdateVpclmul512(std::uint32_t crc, const std::uint8_t* data,
                                                std::size_t length);

}  // namespace vorl
