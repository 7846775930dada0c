// A fixed sequence of pseudo-random numbers, so that a stress test makes
// the same choices on every run (if not at the same moments).
#pragma once

#include <cstdint>

namespace support {

class Numbers {
 public:
  explicit Numbers(std::uint64_t seed) : state_(seed) {}
  // The next number, from 0 to BELOW - 1.
  std::uint32_t next(std::uint32_t below) {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state_ >> 33) % below;
  }

 private:
  std::uint64_t state_;
};

}  // namespace support
