// The keychain on the Secret Service (libsecret). Items carry the attributes
// "service" and "account"; lookups match on those two alone, so an item that
// another tool stored under the same pair is found as well.
#include <libsecret/secret.h>

#include <sys/stat.h>

#include <cstdlib>

#include "platform/keychain.h"

namespace tl::platform {
namespace {

// Built once, on the first call, and kept for the life of the process, so the returned pointer
// stays valid.
const SecretSchema* schema() {
  static const SecretSchema value = [] {
    // Zeroing matters: the first attribute without a name ends the list, here the third.
    SecretSchema s{};
    s.name = "com.tessolume.desktop.SecureState";
    // Leaves the schema's name out of the match, which is what lets items stored by other tools be
    // found.
    s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    s.attributes[0].name = "service";
    s.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
    s.attributes[1].name = "account";
    s.attributes[1].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
    return s;
  }();
  return &value;
}

// True when a session bus is configured. Without one, GDBus would try to
// launch a bus of its own; the keychain is then simply unavailable.
bool session_bus_configured() {
  // A non-empty address is accepted without trying it; a bad one shows up later, when open fails.
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  struct stat st;
  std::string socket = std::string(runtime) + "/bus";
  // The path must exist and be a socket; a plain file of that name does not count.
  return stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

struct Unref {
  void operator()(gpointer p) const {
    if (p) g_object_unref(p);
  }
};
template <typename T>
using Ref = std::unique_ptr<T, Unref>;

// Each call connects through open and drops its reference at the end, so no service object is kept
// between calls. The mutex is held throughout, so calls on one keychain run one at a time and may
// block on the bus.
class SecretServiceKeychain : public Keychain {
 public:
  std::optional<std::string> read(const std::string& service, const std::string& account) override {
    std::lock_guard<std::mutex> guard(mutex_);
    Ref<SecretService> secrets = open();
    if (!secrets) return std::nullopt;
    std::optional<std::string> found;
    GList* items = search(secrets.get(), service, account, true);
    // Several items can match one pair; the first unlocked one with a readable secret wins.
    for (GList* l = items; l && !found; l = l->next) {
      auto* item = SECRET_ITEM(l->data);
      if (secret_item_get_locked(item)) continue;
      SecretValue* value = secret_item_get_secret(item);
      if (!value) continue;
      gsize length = 0;
      const gchar* data = secret_value_get(value, &length);
      // Uses the length, so zero bytes in the secret survive, and copies before the value is
      // released.
      if (data) found = std::string(data, length);
      secret_value_unref(value);
    }
    g_list_free_full(items, g_object_unref);
    return found;
  }

  // Tries to update a matching item first and creates one only when no update succeeded.
  bool write(const std::string& service, const std::string& account,
             const std::string& bytes) override {
    std::lock_guard<std::mutex> guard(mutex_);
    Ref<SecretService> secrets = open();
    if (!secrets) return false;
    SecretValue* value = secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()),
                                          "application/json");
    bool ok = false;
    bool updated = false;
    // An existing item keeps its place and attributes; only its secret changes.
    GList* items = search(secrets.get(), service, account, false);
    // A locked item or a failed update moves on to the next match; the loop ends at the first
    // success, so other duplicates keep their old secret.
    for (GList* l = items; l && !updated; l = l->next) {
      auto* item = SECRET_ITEM(l->data);
      if (secret_item_get_locked(item)) continue;
      GError* error = nullptr;
      updated = secret_item_set_secret_sync(item, value, nullptr, &error);
      if (error) g_error_free(error);
      ok = updated;
    }
    g_list_free_full(items, g_object_unref);
    // Also reached when matches exist but each was locked or refused the update.
    if (!updated) ok = create(secrets.get(), service, account, value);
    secret_value_unref(value);
    return ok;
  }

 private:
  // Gives nullptr both without a bus and when the service cannot be opened; read and write turn
  // that into "no item" and "refused".
  static Ref<SecretService> open() {
    if (!session_bus_configured()) return nullptr;
    GError* error = nullptr;
    auto* secrets = static_cast<SecretService*>(
        secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION,
                                 nullptr, &error));
    if (error) g_error_free(error);
    return Ref<SecretService>(secrets);
  }

  // The table frees its keys and values with g_free, so each must be a g_strdup copy. The caller
  // releases the table.
  static GHashTable* attributes(const std::string& service, const std::string& account) {
    GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    g_hash_table_insert(table, g_strdup("service"), g_strdup(service.c_str()));
    g_hash_table_insert(table, g_strdup("account"), g_strdup(account.c_str()));
    return table;
  }

  // Never unlocks: a locked item is passed over rather than prompting.
  static GList* search(SecretService* secrets, const std::string& service,
                       const std::string& account, bool load_secrets) {
    GHashTable* attrs = attributes(service, account);
    GError* error = nullptr;
    // SECRET_SEARCH_ALL returns every match instead of just one, so callers can step past a locked
    // item. Secrets are loaded only for read, as write has no use for the old ones.
    int flags = SECRET_SEARCH_ALL | (load_secrets ? SECRET_SEARCH_LOAD_SECRETS : 0);
    GList* items = secret_service_search_sync(secrets, schema(), attrs,
                                              static_cast<SecretSearchFlags>(flags), nullptr,
                                              &error);
    if (error) g_error_free(error);
    g_hash_table_unref(attrs);
    // An error and an empty result both come back as null, which the callers handle as no match.
    // Otherwise the caller frees the list and its items.
    return items;
  }

  static bool create(SecretService* secrets, const std::string& service, const std::string& account,
                     SecretValue* value) {
    GError* error = nullptr;
    Ref<SecretCollection> collection(secret_collection_for_alias_sync(
        secrets, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error));
    if (error) g_error_free(error);
    // Creating an item in a locked collection could call for a prompt, so it is refused here. A
    // missing default collection can also come back null without an error.
    if (!collection || secret_collection_get_locked(collection.get())) return false;
    GHashTable* attrs = attributes(service, account);
    // Must be null again before reuse, since GLib expects an empty error slot and the old pointer
    // may have been freed.
    error = nullptr;
    // The replace flag makes the service overwrite an item with the same attributes instead of
    // adding a second one.
    Ref<SecretItem> item(secret_item_create_sync(collection.get(), schema(), attrs,
                                                 "Tessolume secure state", value,
                                                 SECRET_ITEM_CREATE_REPLACE, nullptr, &error));
    if (error) g_error_free(error);
    g_hash_table_unref(attrs);
    return item != nullptr;
  }

  std::mutex mutex_;
};

}  // namespace

std::shared_ptr<Keychain> make_secret_service_keychain() {
  return std::make_shared<SecretServiceKeychain>();
}

}  // namespace tl::platform
