/*
 * Checks that an account reply is read strictly and turned into a complete signed-in status. The
 * reader's table compares optional replies, where no value means the body was refused. The second
 * test compares the status as whole JSON text and runs on a keychain held in memory, which it sets
 * up before and replaces after.
 */
#include "session/account_reply.h"

#include <gtest/gtest.h>

#include "session/resume.h"
#include "shell/keychain.h"
#include "stand_in.h"

namespace tl::session {
namespace {

// Two refusals count as equal, and a refusal never equals a reply. The members are compared once
// both sides are known to hold one.
bool same(const std::optional<AccountResponse>& a, const std::optional<AccountResponse>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  return a->name == b->name && a->email == b->email && a->role == b->role &&
         a->validated_at == b->validated_at;
}

TEST(AccountResponseReader, ReadsStrictly) {
  const AccountResponse full{"Ada", "ada@example.test", "admin", "2024-01-01T00:00:00Z"};
  // A missing role reads as empty text, whereas a role of null refuses the whole reply.
  const AccountResponse no_role{"Ada", "ada@example.test", "", "2024-01-01T00:00:00Z"};
  // In the row with two emails the second is the usual one, so a reader that kept the last value
  // would return a normal reply where a refusal is expected.
  struct Case {
    const char* what;
    const char* body;
    std::optional<AccountResponse> expected;
  } cases[] = {
      {"every member", R"({"name":"Ada","email":"ada@example.test","role":"admin","validatedAt":"2024-01-01T00:00:00Z"})",
       full},
      {"extra members, any order",
       R"({"plan":{"tier":1},"validatedAt":"2024-01-01T00:00:00Z","role":"admin","email":"ada@example.test","name":"Ada"})",
       full},
      {"no role", R"({"name":"Ada","email":"ada@example.test","validatedAt":"2024-01-01T00:00:00Z"})", no_role},
      {"role null", R"({"name":"Ada","email":"ada@example.test","role":null,"validatedAt":"2024-01-01T00:00:00Z"})",
       std::nullopt},
      {"email twice",
       R"({"name":"Ada","email":"a@x.test","email":"ada@example.test","validatedAt":"2024-01-01T00:00:00Z"})",
       std::nullopt},
      {"no validatedAt", R"({"name":"Ada","email":"ada@example.test"})", std::nullopt},
      {"validatedAt a number", R"({"name":"Ada","email":"ada@example.test","validatedAt":1})", std::nullopt},
      {"text after it", R"({"name":"Ada","email":"e","validatedAt":"v"} <!-- -->)", std::nullopt},
      {"an HTML page", "<!DOCTYPE html><html><body>Sign in</body></html>", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_TRUE(same(read_account_response(c.body), c.expected)) << c.what;
}

TEST(ApplyAccountResponse, BuildsAWholeSignedInRecord) {
  shell::SECURE_STATE_CACHE.restart(std::make_shared<platform::MemoryKeychain>());
  shell::AccountStatus status = apply_account_response({"Ada", "ada@example.test", "", "when"});
  // The device id is asked for after the status was built, so the expected text carries whatever
  // id this fresh keychain holds.
  EXPECT_EQ(shell::account_status_json(status).dump(),
            R"({"signedIn":true,"name":"Ada","email":"ada@example.test","role":"","lastValidatedAt":"when",)"
            R"("appVersion":"1.0.5","deviceId":")" + shell::device_id() +
                R"(","localEngineAvailable":false,"localEngineVersion":""})");
  // The cache belongs to the whole process, so later tests get an empty keychain and not this one.
  shell::SECURE_STATE_CACHE.restart(std::make_shared<platform::MemoryKeychain>());
}

}  // namespace
}  // namespace tl::session
