/*
 * Keeps the items in one map keyed by service and account, with a single mutex that each method
 * holds for its whole run. The counters follow only the Keychain calls, so put and item can
 * arrange and inspect items without changing them.
 */
#include "platform/keychain.h"

namespace tl::platform {

std::optional<std::string> MemoryKeychain::read(const std::string& service,
                                                const std::string& account) {
  std::lock_guard<std::mutex> guard(mutex_);
  // Counted before the lookup, so a miss is a read too.
  ++reads_;
  auto it = items_.find({service, account});
  if (it == items_.end()) return std::nullopt;
  return it->second;
}

bool MemoryKeychain::write(const std::string& service, const std::string& account,
                           const std::string& bytes) {
  std::lock_guard<std::mutex> guard(mutex_);
  // Returns before the map and the counter are touched.
  if (refuse_writes_) return false;
  items_[{service, account}] = bytes;
  ++writes_;
  return true;
}

void MemoryKeychain::set_refuse_writes(bool refuse) {
  std::lock_guard<std::mutex> guard(mutex_);
  refuse_writes_ = refuse;
}

// Ignores refuse_writes_, so an item can be planted even while write is refusing.
void MemoryKeychain::put(const std::string& service, const std::string& account,
                         const std::string& bytes) {
  std::lock_guard<std::mutex> guard(mutex_);
  items_[{service, account}] = bytes;
}

std::optional<std::string> MemoryKeychain::item(const std::string& service,
                                                const std::string& account) {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = items_.find({service, account});
  if (it == items_.end()) return std::nullopt;
  return it->second;
}

int MemoryKeychain::reads() {
  std::lock_guard<std::mutex> guard(mutex_);
  return reads_;
}

int MemoryKeychain::writes() {
  std::lock_guard<std::mutex> guard(mutex_);
  return writes_;
}

}  // namespace tl::platform
