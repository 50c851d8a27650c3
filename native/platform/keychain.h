// The system keychain: one secret (a byte string) per item, named by a service
// and an account. The Linux backend is the Secret Service (libsecret); the
// doubles keep items in memory.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace tl::platform {

class Keychain {
 public:
  virtual ~Keychain() = default;
  // The item's bytes, or nothing when there is no item or the keychain
  // cannot be read (every error reads as "no item").
  virtual std::optional<std::string> read(const std::string& service, const std::string& account) = 0;
  // Creates the item or replaces its bytes; false when the keychain refused.
  virtual bool write(const std::string& service, const std::string& account,
                     const std::string& bytes) = 0;
};

// The Secret Service of the session bus. It never prompts: a locked or
// missing default collection refuses writes, a locked item reads as absent,
// and without a session bus every read is "no item" and every write refused.
// There is no plaintext fallback.
std::shared_ptr<Keychain> make_secret_service_keychain();

// A keychain in memory, for tests. `refuse_writes` makes every write fail
// without changing anything.
class MemoryKeychain : public Keychain {
 public:
  std::optional<std::string> read(const std::string& service, const std::string& account) override;
  bool write(const std::string& service, const std::string& account,
             const std::string& bytes) override;

  void set_refuse_writes(bool refuse);
  // Puts bytes into an item directly, as another program would.
  void put(const std::string& service, const std::string& account, const std::string& bytes);
  // The bytes of an item, read without counting as a read.
  std::optional<std::string> item(const std::string& service, const std::string& account);
  int reads();
  int writes();  // accepted writes

 private:
  std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::string> items_;
  bool refuse_writes_ = false;
  int reads_ = 0;
  int writes_ = 0;
};

}  // namespace tl::platform
