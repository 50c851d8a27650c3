// Overwrites secrets with zeros when a scope ends, on every path out of it.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include <sodium.h>

namespace tl::backup {

class WipeOnExit {
 public:
  WipeOnExit() = default;
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;
  ~WipeOnExit() {
    for (auto& region : regions_) region.wipe();
  }

  // The string's whole buffer (its capacity as it is when the scope ends).
  void add(std::string& text) { regions_.push_back({&text, nullptr, 0}); }
  template <std::size_t N>
  void add(std::array<unsigned char, N>& bytes) {
    regions_.push_back({nullptr, bytes.data(), N});
  }

 private:
  struct Region {
    std::string* text;
    unsigned char* bytes;
    std::size_t size;
    void wipe() {
      if (text) {
        text->resize(text->capacity());
        sodium_memzero(text->data(), text->size());
        text->clear();
      } else {
        sodium_memzero(bytes, size);
      }
    }
  };
  std::vector<Region> regions_;
};

}  // namespace tl::backup
