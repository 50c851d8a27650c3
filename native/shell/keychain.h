// The keychain record (e-mail and password of the last sign-in, and the
// installation's device identity), its process-wide cache, the device
// identity, the per-account storage key and lowercase_hex.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/guarded.h"
#include "platform/keychain.h"
#include "shell/account_status.h"

namespace tl::shell {

// The keychain item: service and account.
inline constexpr const char* kKeychainService = "com.tessolume.desktop";
inline constexpr const char* kKeychainAccount = "secure-state-v1";

struct SecureKeychainState {
  std::string email;
  std::string password;   // empty after a Google sign-in
  std::string device_id;  // empty until device_id() creates it
  bool operator==(const SecureKeychainState&) const = default;
};

// The stored form: compact JSON with the keys "email", "password" and
// "deviceId" in this order.
std::string secure_state_stored_form(const SecureKeychainState& state);

// The read form: one JSON object (white space around it allowed, nothing
// after it) in which each of the three keys occurs exactly once with a string
// value; other keys are skipped. Nothing when the bytes are not that.
std::optional<SecureKeychainState> read_secure_state(std::string_view bytes);

// The cache of the keychain record: filled once (from the keychain at the
// first get, or empty at a first set), then answering every get. Its lock is
// taken only to copy a record in or out, and after the application state's
// lock when both are held.
class SecureStateCache {
 public:
  SecureKeychainState get();
  // Writes the keychain first, without the lock; then, when the keychain
  // accepted, the cache. False when refused (the cache is then unchanged).
  bool set(const SecureKeychainState& state);
  // Puts a device identity into the cached record when it has none, without
  // writing the keychain (for an identity that the keychain refused).
  void keep_device_id(const std::string& id);

  // Forgets the cached record and uses `keychain` from now on, as a new
  // process would (tests; start-up could choose another backend the same
  // way). nullptr chooses the Secret Service.
  void restart(std::shared_ptr<platform::Keychain> keychain);
  // Poisons the cache lock, as a holder that failed would (tests).
  void poison();

 private:
  platform::Guarded<SecureKeychainState>& loaded(bool read_keychain);
  platform::Keychain& keychain();

  std::mutex once_;  // the once-only guard of the load
  bool loaded_ = false;
  std::shared_ptr<platform::Keychain> keychain_;
  std::unique_ptr<platform::Guarded<SecureKeychainState>> record_;
};

// The process-wide cache.
extern SecureStateCache SECURE_STATE_CACHE;

// A copy of the cached record; the empty record when the cache lock is
// poisoned.
SecureKeychainState secure_state_get();
// True when the keychain accepted the record.
bool secure_state_set(const SecureKeychainState& state);

// The installation's identity: the record's deviceId as stored, or a new
// lower-case UUID v4 that is stored into the record. When the keychain
// refuses the write the identity stays in the cache, so one run always sees
// one identity.
std::string device_id();

inline constexpr const char* kAccountStateUnavailable = "The account state is unavailable.";
inline constexpr const char* kSignInForProjects = "Sign in before accessing local projects.";

// 64 lower-case hex digits of SHA-256 over the account status e-mail, with
// Unicode white space trimmed and lower-cased (see keychain.cpp). Throws
// CommandError with one of the two sentences above.
std::string account_storage_key(AppState& state);

// The trimming and lower-casing that account_storage_key applies.
std::string normalized_account_email(const std::string& email);

// The text without Unicode white space (the White_Space property) at either
// end; sign-in trims the typed e-mail this way.
std::string trim_unicode_white_space(const std::string& text);

// Two lower-case hexadecimal digits per byte.
std::string lowercase_hex(std::string_view bytes);

}  // namespace tl::shell
