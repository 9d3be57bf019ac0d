// What an OsHandle is on POSIX systems: the descriptor itself.
#pragma once

#include "platform/handle.h"

namespace vorl {

[[nodiscard]] inline int DescriptorOf(OsHandle handle) { return static_cast<int>(handle.value); }

}  // namespace vorl
