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

// The CRC register after folding `length` bytes into `crc` (no complement).
[[nodiscard]] std::uint32_t CrcUpdate(std::uint32_t crc, const std::uint8_t* data,
                                      std::size_t length);

}  // namespace vorl
