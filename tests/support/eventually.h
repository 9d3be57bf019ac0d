// Waiting in a test for what another thread or process is doing.
#pragma once

#include <chrono>
#include <thread>

namespace vorl::test {

// Asks `condition` every 2 ms until it holds (true) or ten seconds have passed
// (false): long enough for a loaded machine, short enough that a test whose
// condition never comes fails rather than hangs.
template <typename Condition>
bool Eventually(Condition condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace vorl::test
