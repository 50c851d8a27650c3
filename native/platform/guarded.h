// A shared state: one value behind one mutex, with a poisoned flag that is set
// when a holder leaves its critical section by an exception.
#pragma once

#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace tl::platform {

template <typename T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  // A held lock. Leaving its scope by an exception poisons the state.
  class Lock {
   public:
    Lock(Lock&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)),
          lock_(std::move(other.lock_)),
          exceptions_(other.exceptions_) {}
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    ~Lock() {
      if (owner_ && std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
    }
    T& operator*() { return owner_->value_; }
    T* operator->() { return &owner_->value_; }
    // Marks the state poisoned on purpose, as a fatal failure of the holder would.
    void poison() { owner_->poisoned_ = true; }

   private:
    friend class Guarded;
    explicit Lock(Guarded* owner)
        : owner_(owner), lock_(owner->mutex_), exceptions_(std::uncaught_exceptions()) {}
    Guarded* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

  // The held lock, or nothing when the state is poisoned.
  std::optional<Lock> lock() {
    Lock held(this);
    if (poisoned_) return std::nullopt;
    return std::optional<Lock>(std::move(held));
  }

  bool poisoned() {
    std::lock_guard<std::mutex> guard(mutex_);
    return poisoned_;
  }

 private:
  std::mutex mutex_;
  T value_{};
  bool poisoned_ = false;
};

}  // namespace tl::platform
