// The one record through which the routines of a run share their state.
#pragma once

#include <cstdint>

#include "driver/path_limits.h"

namespace vorl {

// Sizes and positions in files are long long, 64 bits, so postings beyond
// 2 GiB work; they print with %lld.
static_assert(sizeof(long long) == 8);

struct DecodeState {
  // Run fields: set by main before the first source file.
  std::int32_t debugOutput = 0;  // 1 enables the debug messages
  std::int32_t errorCount = 0;
  std::int32_t storedWithErrors = 0;   // single parts stored under a marked name
  std::int32_t corruptParts = 0;       // parts whose length differs from =ypart
  char directory[kPathCapacity] = {};  // empty or ends with a separator
  // 1 when the sources are raw article bodies as a news server sends them
  // (--nntp): lines with an added dot, and a "." line at each article's end.
  std::int32_t nntpArticles = 0;

  // Header fields of the current =ybegin line.
  char baseName[kPathCapacity] = {};   // announced name without its extension
  char extension[kPathCapacity] = {};  // from the last dot on, or empty
  long long fileSize = 0;
  std::int32_t lineLength = 0;
  std::int32_t partNumber = 0;  // 0 for a single part
  char targetPath[kPathCapacity] = {};

  // Range of the last =ypart line read, counted from 1, both ends included.
  long long partBegin = 0;
  long long partEnd = 0;

  std::uint32_t crcRegister = 0;  // running CRC-32 of the block in hand
  std::uint32_t crcValue = 0;     // its final value, the complement
};

// The single instance; it lives as long as the process.
extern DecodeState decodeState;

}  // namespace vorl
