/*
 * Keeps one sign-in record in the keychain with a cached copy in memory, and derives the device
 * identity and the account storage key. Reads go through loaded, which fills the cache once;
 * writes go to the keychain first and reach the cache only after it accepts. once_ protects the
 * choice of backend and the load, while the Guarded record has a lock of its own for its contents.
 * device_id builds on these reads and writes, whereas account_storage_key takes its e-mail from
 * the application state, not from the record.
 */
#include "shell/keychain.h"

#include <openssl/evp.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <vector>

#include <nlohmann/json.hpp>

#include "platform/random.h"
#include "shell/commands.h"
#include "shell/strict_json.h"

namespace tl::shell {

SecureStateCache SECURE_STATE_CACHE;

// ordered_json keeps the members in insertion order. The replace handler turns invalid UTF-8 into
// U+FFFD, where the default handler would make dump throw.
std::string secure_state_stored_form(const SecureKeychainState& state) {
  nlohmann::ordered_json j;
  j["email"] = state.email;
  j["password"] = state.password;
  j["deviceId"] = state.device_id;
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// StrictObject::text throws for a member that is missing, repeated or not a string, so a partly
// usable record is never returned.
std::optional<SecureKeychainState> read_secure_state(std::string_view bytes) {
  return read_strict_object<SecureKeychainState>(bytes, [](const StrictObject& o) {
    return SecureKeychainState{o.text("email"), o.text("password"), o.text("deviceId")};
  });
}

// ---- the cache -------------------------------------------------------------------

platform::Keychain& SecureStateCache::keychain() {
  // Both callers hold once_ here. This method must not lock it itself, because std::mutex is not
  // recursive.
  if (!keychain_) keychain_ = platform::make_secret_service_keychain();
  return *keychain_;
}

// read_keychain matters only for the call that performs the load. A missing or unreadable item
// leaves the record empty and still counts as loaded, so the keychain is not read again until
// restart. The returned reference points into record_ and is valid until restart resets it.
platform::Guarded<SecureKeychainState>& SecureStateCache::loaded(bool read_keychain) {
  std::lock_guard<std::mutex> guard(once_);
  if (!loaded_) {
    SecureKeychainState initial;
    if (read_keychain) {
      if (auto bytes = keychain().read(kKeychainService, kKeychainAccount))
        if (auto state = read_secure_state(*bytes)) initial = *state;
    }
    record_ = std::make_unique<platform::Guarded<SecureKeychainState>>(std::move(initial));
    loaded_ = true;
  }
  return *record_;
}

SecureKeychainState SecureStateCache::get() {
  auto lock = loaded(true).lock();
  if (!lock) return {};
  return **lock;
}

bool SecureStateCache::set(const SecureKeychainState& state) {
  platform::Keychain* backend;
  {
    // once_ covers only the choice of backend. It is released before the write, so a slow keychain
    // does not block callers of get, and loaded can take it again below.
    std::lock_guard<std::mutex> guard(once_);
    backend = &keychain();
  }
  if (!backend->write(kKeychainService, kKeychainAccount, secure_state_stored_form(state)))
    return false;
  // Passing false skips a pointless keychain read when nothing is loaded yet, since the whole
  // record is replaced here. A poisoned lock skips the update, but the result is still true
  // because the keychain has the record.
  if (auto lock = loaded(false).lock()) **lock = state;
  return true;
}

void SecureStateCache::keep_device_id(const std::string& id) {
  // An identity that is already cached wins over the one passed in.
  if (auto lock = loaded(false).lock())
    if ((*lock)->device_id.empty()) (*lock)->device_id = id;
}

void SecureStateCache::restart(std::shared_ptr<platform::Keychain> keychain) {
  std::lock_guard<std::mutex> guard(once_);
  keychain_ = std::move(keychain);
  loaded_ = false;
  record_.reset();
}

void SecureStateCache::poison() {
  if (auto lock = loaded(true).lock()) lock->poison();
}

SecureKeychainState secure_state_get() { return SECURE_STATE_CACHE.get(); }

bool secure_state_set(const SecureKeychainState& state) { return SECURE_STATE_CACHE.set(state); }

std::string device_id() {
  // The copy carries the e-mail and password along, so writing it back with a new identity keeps
  // the stored sign-in.
  SecureKeychainState state = secure_state_get();
  if (!state.device_id.empty()) return state.device_id;
  state.device_id = platform::new_uuid_v4();
  if (!secure_state_set(state)) SECURE_STATE_CACHE.keep_device_id(state.device_id);
  return state.device_id;
}

// ---- the account storage key -----------------------------------------------------

std::string trim_unicode_white_space(const std::string& text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  int32_t begin = 0, end = static_cast<int32_t>(text.size());
  // U8_NEXT yields a negative value for ill-formed bytes, which ends the trimming and keeps those
  // bytes. For " a@b " begin stops at 1 and the loop below stops end at 4, giving the three bytes
  // "a@b".
  while (begin < end) {
    int32_t next = begin;
    UChar32 c;
    U8_NEXT(bytes, next, end, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    begin = next;
  }
  while (end > begin) {
    int32_t previous = end;
    UChar32 c;
    U8_PREV(bytes, begin, previous, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = previous;
  }
  return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

// Trims as above and applies the Unicode default full lower-case mapping
// (UnicodeData plus the unconditional SpecialCasing mappings and the
// Final_Sigma context) of the root locale, so the key is the same whatever
// the user's locale.
std::string normalized_account_email(const std::string& email) {
  const std::string trimmed = trim_unicode_white_space(email);
  if (trimmed.empty()) return {};
  const auto length = static_cast<int32_t>(trimmed.size());
  UErrorCode status = U_ZERO_ERROR;
  int32_t units = 0;
  // With no buffer this call only measures, and reports a buffer overflow in status. ICU functions
  // return at once when status already holds a failure, so it is reset before each real call. The
  // lower-casing and the conversion back to UTF-8 follow the same two-step pattern.
  u_strFromUTF8WithSub(nullptr, 0, &units, trimmed.data(), length, 0xFFFD, nullptr,
                       &status);
  status = U_ZERO_ERROR;
  std::vector<UChar> utf16(static_cast<std::size_t>(units) + 1);
  u_strFromUTF8WithSub(utf16.data(), units + 1, &units, trimmed.data(), length, 0xFFFD,
                       nullptr, &status);
  if (U_FAILURE(status)) return {};

  status = U_ZERO_ERROR;
  // Lower-casing is measured separately because the full mapping can change the number of UTF-16
  // units. The empty locale name selects the root locale.
  int32_t lower_units = u_strToLower(nullptr, 0, utf16.data(), units, "", &status);
  status = U_ZERO_ERROR;
  std::vector<UChar> lower(static_cast<std::size_t>(lower_units) + 1);
  u_strToLower(lower.data(), lower_units + 1, utf16.data(), units, "", &status);
  if (U_FAILURE(status)) return {};

  status = U_ZERO_ERROR;
  int32_t out_bytes = 0;
  u_strToUTF8(nullptr, 0, &out_bytes, lower.data(), lower_units, &status);
  status = U_ZERO_ERROR;
  std::string out(static_cast<std::size_t>(out_bytes) + 1, '\0');
  u_strToUTF8(out.data(), out_bytes + 1, &out_bytes, lower.data(), lower_units, &status);
  if (U_FAILURE(status)) return {};
  // Drops the extra byte that was reserved for ICU's terminating NUL, which would otherwise become
  // part of the hashed key.
  out.resize(static_cast<std::size_t>(out_bytes));
  return out;
}

std::string account_storage_key(AppState& state) {
  std::string email;
  {
    // The state lock is held only while the e-mail is copied, not during normalization and
    // hashing.
    auto lock = state.lock();
    if (!lock) throw CommandError(kAccountStateUnavailable);
    email = (*lock)->email;
  }
  std::string normalized = normalized_account_email(email);
  if (normalized.empty()) throw CommandError(kSignInForProjects);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(normalized.data(), normalized.size(), digest, &size, EVP_sha256(), nullptr);
  return lowercase_hex(std::string_view(reinterpret_cast<const char*>(digest), size));
}

std::string lowercase_hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // The unsigned type keeps c >> 4 within 0 to 15 for bytes above 127. The byte 0xAF gives "a" and
  // then "f".
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

}  // namespace tl::shell
