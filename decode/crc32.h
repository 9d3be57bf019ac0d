// The standard CRC-32 (reflected, polynomial 0xEDB88320) in decodeState.crcRegister.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorl {

// Sets decodeState.crcRegister to 0xFFFFFFFF.
void CrcInit();

// Folds one byte into decodeState.crcRegister.
void CrcAdd(std::uint8_t byte);

// Folds `length` bytes into decodeState.crcRegister, leaving it exactly as
// CrcAdd of each byte in turn would.
void CrcAddBlock(const std::uint8_t* data, std::size_t length);

// The CRC register after folding `length` bytes into `crc` (no complement at
// either end), by the fastest means of this build.
[[nodiscard]] std::uint32_t CrcUpdate(std::uint32_t crc, const std::uint8_t* data,
                                      std::size_t length);

// The same by one table lookup per byte: the reference form.
[[nodiscard]] std::uint32_t CrcUpdateByTable(std::uint32_t crc, const std::uint8_t* data,
                                             std::size_t length);

// The same by eight table lookups per eight bytes: the portable fast form.
[[nodiscard]] std::uint32_t CrcUpdateSliceBy8(std::uint32_t crc, const std::uint8_t* data,
                                              std::size_t length);

}  // namespace vorl
