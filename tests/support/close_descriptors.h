// Closing every descriptor a spawned child inherited, between fork and exec.
#pragma once

namespace vorl::test {

// Closes every open descriptor from `first` up. Makes only async-signal-safe
// calls, so a child forked from the threads of the test may call it.
void CloseDescriptorsFrom(int first);

}  // namespace vorl::test
