// An open descriptor of the system, owned.
#pragma once

#include <utility>

namespace vorl {

// Owns one open descriptor: closes it when destroyed, hands it over when
// moved, so that a type holding one needs no code of its own for either.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int value) : value_(value) {}
  Descriptor(Descriptor&& other) noexcept : value_(std::exchange(other.value_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      Close();
      value_ = std::exchange(other.value_, -1);
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Close(); }

  [[nodiscard]] int get() const { return value_; }
  [[nodiscard]] bool IsOpen() const { return value_ >= 0; }

  // Closes it (close). Returns 0, or the errno of the failed call: some file
  // systems report a lost write only here. Closing twice does nothing.
  int Close();

 private:
  int value_ = -1;
};

}  // namespace vorl
