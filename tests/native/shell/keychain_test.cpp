/*
 * Follows the sign-in record from its JSON text, through the cache in front of the keychain, to
 * the storage key derived from the account's email. The fixture puts an in-memory keychain behind
 * the global SECURE_STATE_CACHE; start() empties the cache but keeps that keychain, so a test can
 * tell what outlives a restart. The keychain's read and write counters show when the cache really
 * reaches it. The account key tests need no keychain and work on an AppState of their own.
 */
#include "shell/keychain.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/keychain.h"
#include "platform/random.h"
#include "shell/commands.h"

namespace tl::shell {
namespace {

using platform::MemoryKeychain;

// Looks past the cache at the item itself, so it shows what was really written; nullopt means that
// there is no item.
std::optional<std::string> stored(MemoryKeychain& keychain) {
  return keychain.item(kKeychainService, kKeychainAccount);
}

// Three empty strings are a valid record and differ from nullopt. Extra keys may hold anything,
// but a required name given twice spoils the whole text, even when its last value would do.
TEST(SecureStateReadForm, AcceptsOnlyObjectsWithTheThreeStrings) {
  const SecureKeychainState full{"a@b.test", "pw", "id-1"};
  struct Case {
    const char* what;
    const char* text;
    std::optional<SecureKeychainState> expected;
  } cases[] = {
      {"stored form", R"({"email":"a@b.test","password":"pw","deviceId":"id-1"})", full},
      {"white space around", " \t\r\n{\"email\":\"a@b.test\",\"password\":\"pw\",\"deviceId\":\"id-1\"}\n ",
       full},
      {"any key order, extra keys", R"({"deviceId":"id-1","x":[1,{"y":null}],"password":"pw","email":"a@b.test"})",
       full},
      {"empty texts", R"({"email":"","password":"","deviceId":""})", SecureKeychainState{}},
      {"password missing", R"({"email":"a@b.test","deviceId":"id-1"})", std::nullopt},
      {"email twice", R"({"email":"a","email":"a@b.test","password":"pw","deviceId":"id-1"})",
       std::nullopt},
      {"password null", R"({"email":"a@b.test","password":null,"deviceId":"id-1"})", std::nullopt},
      {"deviceId a number", R"({"email":"a@b.test","password":"pw","deviceId":7})", std::nullopt},
      {"text after it", R"({"email":"a@b.test","password":"pw","deviceId":"id-1"} x)", std::nullopt},
      {"two objects", R"({"email":"","password":"","deviceId":""}{"email":"","password":"","deviceId":""})",
       std::nullopt},
      {"form feed is not white space here", "\f{\"email\":\"\",\"password\":\"\",\"deviceId\":\"\"}",
       std::nullopt},
      {"an array", R"([{"email":"","password":"","deviceId":""}])", std::nullopt},
      {"not JSON", "email=a", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_secure_state(c.text), c.expected) << c.what;
}

TEST(SecureStateStoredForm, IsCompactJsonInTheFixedOrderAndReadsBack) {
  EXPECT_EQ(secure_state_stored_form({"", "", "0f1e"}),
            R"({"email":"","password":"","deviceId":"0f1e"})");
  SecureKeychainState odd{"quote\" back\\slash", std::string("tab\t ctrl\x01 ") + "é€", "id"};
  std::string text = secure_state_stored_form(odd);
  EXPECT_EQ(text, "{\"email\":\"quote\\\" back\\\\slash\",\"password\":\"tab\\t ctrl\\u0001 é€\","
                  "\"deviceId\":\"id\"}");
  EXPECT_EQ(read_secure_state(text), odd);
}

class DeviceIdentity : public ::testing::Test {
 protected:
  void SetUp() override { start(); }
  // The cache is global and outlives the fixture, so it is handed an empty keychain to stop this
  // test's record from reaching the next one.
  void TearDown() override { SECURE_STATE_CACHE.restart(std::make_shared<MemoryKeychain>()); }
  // A new process on the same keychain.
  void start() { SECURE_STATE_CACHE.restart(keychain); }
  // Kept through start() calls within a test. GoogleTest builds a new fixture for every test, so
  // each begins with an empty keychain.
  std::shared_ptr<MemoryKeychain> keychain = std::make_shared<MemoryKeychain>();
};

TEST_F(DeviceIdentity, AFirstStartCreatesAndKeepsOneIdentity) {
  EXPECT_EQ(secure_state_get(), SecureKeychainState{});
  std::string id = device_id();
  // Parsing gives back the same text, so the id is already in the form that parse_uuid produces.
  EXPECT_EQ(platform::parse_uuid(id), id);
  // In the 8-4-4-4-12 layout, index 14 is the first digit of the third group, which holds the UUID
  // version.
  EXPECT_EQ(id[14], '4');
  EXPECT_EQ(stored(*keychain), R"({"email":"","password":"","deviceId":")" + id + "\"}");
  EXPECT_EQ(device_id(), id);
  start();
  EXPECT_EQ(device_id(), id);
  // One write covers three device_id() calls and a restart: the later calls found the stored
  // identity.
  EXPECT_EQ(keychain->writes(), 1);
}

// A stored deviceId is used as it stands, even when it is not a UUID; replacing it would give the
// device a second identity.
TEST_F(DeviceIdentity, TheKeychainIsReadOncePerProcess) {
  keychain->put(kKeychainService, kKeychainAccount,
                R"({"email":"a@b.test","password":"pw","deviceId":"not-a-uuid"})");
  start();
  EXPECT_EQ(device_id(), "not-a-uuid");
  EXPECT_EQ(secure_state_get().email, "a@b.test");
  // Changes the item behind the cache's back; the old answer below shows that the cache does not
  // look again.
  keychain->put(kKeychainService, kKeychainAccount, R"({"email":"","password":"","deviceId":"x"})");
  EXPECT_EQ(device_id(), "not-a-uuid");
  EXPECT_EQ(keychain->reads(), 1);
}

// The missing password makes the whole item unreadable, so neither the email nor the old deviceId
// is carried over.
TEST_F(DeviceIdentity, AnUnreadableItemIsReplacedByANewIdentity) {
  keychain->put(kKeychainService, kKeychainAccount, R"({"email":"a@b.test","deviceId":"old"})");
  start();
  EXPECT_EQ(secure_state_get(), SecureKeychainState{});
  std::string id = device_id();
  EXPECT_NE(id, "old");
  EXPECT_EQ(stored(*keychain), R"({"email":"","password":"","deviceId":")" + id + "\"}");
}

// SecureKeychainState has no place for "theme", so writing the record back loses it.
TEST_F(DeviceIdentity, ExtraKeysAreReadAndDroppedByTheNextWrite) {
  keychain->put(kKeychainService, kKeychainAccount,
                R"({"email":"a@b.test","password":"pw","deviceId":"d","theme":"dark"})");
  start();
  SecureKeychainState state = secure_state_get();
  EXPECT_EQ(state, (SecureKeychainState{"a@b.test", "pw", "d"}));
  state.password = "new";
  EXPECT_TRUE(secure_state_set(state));
  EXPECT_EQ(stored(*keychain), R"({"email":"a@b.test","password":"new","deviceId":"d"})");
}

TEST_F(DeviceIdentity, ARefusedWriteLeavesTheCacheButKeepsOneIdentityPerRun) {
  keychain->set_refuse_writes(true);
  EXPECT_FALSE(secure_state_set({"a@b.test", "pw", "d"}));
  // A refused set must not change the cache, or callers would see a record that was not saved.
  EXPECT_EQ(secure_state_get(), SecureKeychainState{});
  std::string id = device_id();
  // Here the new id stays in the cache although its write was refused; otherwise the calls of one
  // run would give different ids.
  EXPECT_EQ(device_id(), id);
  EXPECT_EQ(secure_state_get().device_id, id);
  EXPECT_FALSE(stored(*keychain).has_value());
  // Nothing was stored, so the next start has to make another identity.
  start();
  EXPECT_NE(device_id(), id);
}

// A set supplies the whole record, so there is nothing to read first. A later get is answered from
// the cache, and the read count stays at 0.
TEST_F(DeviceIdentity, AFirstSetDoesNotReadTheKeychain) {
  keychain->put(kKeychainService, kKeychainAccount, R"({"email":"x","password":"y","deviceId":"z"})");
  start();
  EXPECT_TRUE(secure_state_set({"a@b.test", "pw", "d"}));
  EXPECT_EQ(secure_state_get(), (SecureKeychainState{"a@b.test", "pw", "d"}));
  EXPECT_EQ(keychain->reads(), 0);
}

TEST_F(DeviceIdentity, APoisonedCacheAnswersTheEmptyRecordAndStillWrites) {
  EXPECT_TRUE(secure_state_set({"a@b.test", "pw", "d"}));
  SECURE_STATE_CACHE.poison();
  EXPECT_EQ(secure_state_get(), SecureKeychainState{});
  EXPECT_TRUE(secure_state_set({"c@d.test", "", "d"}));
  EXPECT_EQ(stored(*keychain), R"({"email":"c@d.test","password":"","deviceId":"d"})");
  // The write reached the keychain but did not cure the cache, so reading still gives the empty
  // record.
  EXPECT_EQ(secure_state_get(), SecureKeychainState{});
}

// Returns the key or the error sentence, so one table can hold both. The lock is a temporary that
// is released at the end of its statement, before the key is computed.
std::string key_for(const std::string& email) {
  AppState state;
  (*state.lock())->email = email;
  try {
    return account_storage_key(state);
  } catch (const CommandError& e) {
    return e.what();
  }
}

TEST(AccountStorageKey, TrimsAndLowerCasesTheEmail) {
  // SHA-256 of "abc" and of "élodie@example.com".
  const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  struct Case {
    const char* email;
    std::string expected;
  } cases[] = {
      {"abc", abc},
      {"  ABC\t\n", abc},
      {"\u00a0aBc\u3000", abc},  // no-break space and ideographic space are white space
      {"ÉLODIE@Example.COM", key_for("élodie@example.com")},
      {" \t ", kSignInForProjects},
      {"", kSignInForProjects},
  };
  for (const auto& c : cases) EXPECT_EQ(key_for(c.email), c.expected) << c.email;
  // A SHA-256 digest has 32 bytes, hence 64 hexadecimal digits.
  EXPECT_EQ(key_for("élodie@example.com").size(), 64u);
  // Lower-casing keeps accents, so these two addresses belong to different accounts.
  EXPECT_NE(key_for("élodie@example.com"), key_for("elodie@example.com"));
}

TEST(AccountStorageKey, UsesTheLocaleIndependentFullLowerCaseMapping) {
  // U+0130 lower-cases to "i" with a combining dot; a final capital sigma to ς.
  EXPECT_EQ(normalized_account_email("\u0130X"), "i\u0307x");
  // The @ ends the word, so its last sigma takes the final form; mapping each letter by itself
  // would give σ.
  EXPECT_EQ(normalized_account_email("ΟΔΟΣ@x.gr"), "οδος@x.gr");
}

TEST(AccountStorageKey, DependsOnTheEmailAloneAndFailsOnAPoisonedState) {
  AppState state;
  {
    // The block releases the lock before the key is computed from the same state.
    auto lock = state.lock();
    (*lock)->email = "abc";
    (*lock)->signed_in = false;
  }
  EXPECT_EQ(account_storage_key(state),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  state.lock()->poison();
  try {
    account_storage_key(state);
    FAIL() << "no error";
  } catch (const CommandError& e) {
    EXPECT_STREQ(e.what(), kAccountStateUnavailable);
  }
}

TEST(LowercaseHex, WritesTwoDigitsPerByte) {
  // The explicit length is needed because the text starts with a zero byte, at which a plain
  // literal would end.
  EXPECT_EQ(lowercase_hex(std::string("\x00\xab", 2)), "00ab");
  EXPECT_EQ(lowercase_hex(""), "");
  // Covers a leading zero digit and a byte above 0x7f, which is negative where char is signed and
  // must still give two digits.
  EXPECT_EQ(lowercase_hex("\x0f\xf0\x7f"), "0ff07f");
}

}  // namespace
}  // namespace tl::shell
