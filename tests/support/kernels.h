// Running a test on each kernel of a family (the line kernels, the block CRC
// kernels): the kernel forced for the test's length, and the test named
// after it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "decode/crc32.h"
#include "decode/line_kernel.h"

namespace vorl::test {

// Forces `kernel` (LineKernel or CrcKernel) while the object lives, and puts
// back the kernel that was active before when it goes.
template <typename Kernel>
class ScopedKernel {
 public:
  explicit ScopedKernel(Kernel kernel) : previous_(Active()), forced_(ForceKernel(kernel)) {}
  ~ScopedKernel() { ForceKernel(previous_); }
  ScopedKernel(const ScopedKernel&) = delete;
  ScopedKernel& operator=(const ScopedKernel&) = delete;

  // False when this machine cannot run the kernel; then nothing changed.
  bool forced() const { return forced_; }

 private:
  static Kernel Active() {
    if constexpr (std::is_same_v<Kernel, LineKernel>) {
      return ActiveKernel();
    } else {
      return ActiveCrcKernel();
    }
  }

  Kernel previous_;
  bool forced_;
};

// A fixture for tests over the kernels of a family: each test runs with the
// kernel of its parameter forced, and fails at once where it cannot be.
template <typename Kernel>
class KernelTest : public testing::TestWithParam<Kernel> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kernel_.forced()) << "cannot force kernel " << KernelName(this->GetParam());
  }

 private:
  ScopedKernel<Kernel> kernel_{this->GetParam()};
};

// Names each instance of a test over kernels after its kernel, for
// INSTANTIATE_TEST_SUITE_P.
struct KernelParamName {
  template <typename Kernel>
  std::string operator()(const testing::TestParamInfo<Kernel>& info) const {
    return KernelName(info.param);
  }
};

}  // namespace vorl::test
