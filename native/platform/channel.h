// An unbounded first-in-first-out channel between one sending thread and one
// receiving thread. Sending never waits; receiving waits until an item
// arrives or the sending end is gone.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace tl::platform {

namespace detail {
template <typename T>
struct ChannelCore {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<T> items;
  bool sender_gone = false;
  bool receiver_gone = false;
};
}  // namespace detail

template <typename T>
class Sender {
 public:
  Sender() = default;
  explicit Sender(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) {}
  Sender(Sender&&) noexcept = default;
  Sender& operator=(Sender&& other) noexcept {
    if (this != &other) {
      close();
      core_ = std::move(other.core_);
    }
    return *this;
  }
  ~Sender() { close(); }

  // Queues `item`; false (and the item dropped) when the receiving end is gone.
  bool send(T item) {
    if (!core_) return false;
    {
      std::lock_guard<std::mutex> guard(core_->mutex);
      if (core_->receiver_gone) return false;
      core_->items.push_back(std::move(item));
    }
    core_->ready.notify_one();
    return true;
  }

 private:
  void close() {
    if (!core_) return;
    {
      std::lock_guard<std::mutex> guard(core_->mutex);
      core_->sender_gone = true;
    }
    core_->ready.notify_all();
    core_.reset();
  }
  std::shared_ptr<detail::ChannelCore<T>> core_;
};

template <typename T>
class Receiver {
 public:
  Receiver() = default;
  explicit Receiver(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      close();
      core_ = std::move(other.core_);
    }
    return *this;
  }
  ~Receiver() { close(); }

  // The next item, waiting as long as it takes; nothing once the sending end
  // is gone and every queued item has been taken.
  std::optional<T> receive() {
    if (!core_) return std::nullopt;
    std::unique_lock<std::mutex> lock(core_->mutex);
    core_->ready.wait(lock, [this] { return !core_->items.empty() || core_->sender_gone; });
    if (core_->items.empty()) return std::nullopt;
    T item = std::move(core_->items.front());
    core_->items.pop_front();
    return item;
  }

 private:
  void close() {
    if (!core_) return;
    auto core = std::move(core_);
    std::deque<T> dropped;
    {
      std::lock_guard<std::mutex> guard(core->mutex);
      core->receiver_gone = true;
      dropped.swap(core->items);
    }
  }
  std::shared_ptr<detail::ChannelCore<T>> core_;
};

// A new channel's two ends.
template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto core = std::make_shared<detail::ChannelCore<T>>();
  return {Sender<T>(core), Receiver<T>(core)};
}

}  // namespace tl::platform
