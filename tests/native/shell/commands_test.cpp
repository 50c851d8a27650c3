/*
 * Follows a page's message to a command and back. read_bridge_message splits the text into token,
 * command name, arguments and the arguments it could not read; dispatch_command looks the name up
 * in a CommandTable and runs the body, which decodes its arguments through Args; every outcome
 * tested comes back as a BridgeAnswer. The expected error sentences are compared in full in most
 * cases, so a change of wording in the decoder shows up here. The last test covers the lock type
 * that marks a state as poisoned when a holder fails.
 */
#include "shell/commands.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "platform/bridge_message.h"
#include "platform/guarded.h"

namespace tl::shell {
namespace {

using platform::BridgeAnswer;

// The label in what is printed when a case fails, since the cases of a table share one EXPECT
// line.
struct DecodeCase {
  const char* what;
  const char* args;
  const char* expected;  // empty when decoding succeeds
};

// Runs one decoder on the parsed text and returns the error sentence, or "" when nothing was
// thrown. The command name is fixed, which is why the expected texts name
// `dismiss_project_warning` whatever argument is decoded. Other exception types are not caught and
// fail the test.
std::string decode_error(const std::string& json_text, const std::function<void(const Args&)>& f) {
  Args args(Json::parse(json_text), "dismiss_project_warning");
  try {
    f(args);
  } catch (const ArgumentError& e) {
    return e.what();
  }
  return "";
}

// The value must be written as a whole number: 18446744073709551615, which is 2^64 - 1, is
// accepted, while 5.0 is refused although it equals 5, because the JSON parser keeps it as a
// floating point value. An absent key and an explicit null are both refused, but with different
// sentences.
TEST(ArgsTest, WholeNumbersAreDecodedStrictly) {
  const DecodeCase cases[] = {
      {"whole number", R"({"remoteRevision": 5})", ""},
      {"largest u64", R"({"remoteRevision": 18446744073709551615})", ""},
      {"string", R"({"remoteRevision": "5"})",
       "invalid args `remoteRevision` for command `dismiss_project_warning`: invalid type: string "
       "\"5\", expected u64"},
      {"negative", R"({"remoteRevision": -1})",
       "invalid args `remoteRevision` for command `dismiss_project_warning`: invalid value: "
       "integer `-1`, expected u64"},
      {"fraction", R"({"remoteRevision": 1.5})",
       "invalid args `remoteRevision` for command `dismiss_project_warning`: invalid type: "
       "floating point `1.5`, expected u64"},
      {"written as a fraction", R"({"remoteRevision": 5.0})",
       "invalid args `remoteRevision` for command `dismiss_project_warning`: invalid type: "
       "floating point `5.0`, expected u64"},
      {"missing", R"({})",
       "invalid args `remoteRevision` for command `dismiss_project_warning`: command "
       "dismiss_project_warning missing required key remoteRevision"},
      {"null is missing", R"({"remoteRevision": null})",
       "invalid args `remoteRevision` for command `dismiss_project_warning`: invalid type: null, "
       "expected u64"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_error(c.args, [](const Args& a) { a.u64("remoteRevision"); }), c.expected)
        << c.what;
  }
}

// 4294967295 is 2^32 - 1, the largest value that fits, and one more must be refused rather than
// wrapped to 0. Nothing is converted between types: the number 3 is no text and the text "true" is
// no boolean.
TEST(ArgsTest, U32RangeAndOtherTypes) {
  EXPECT_EQ(decode_error(R"({"m": 4294967295})", [](const Args& a) { a.u32("m"); }), "");
  EXPECT_NE(decode_error(R"({"m": 4294967296})", [](const Args& a) { a.u32("m"); }), "");
  EXPECT_EQ(decode_error(R"({"t": "x"})", [](const Args& a) { a.text("t"); }), "");
  EXPECT_EQ(decode_error(R"({"t": 3})", [](const Args& a) { a.text("t"); }),
            "invalid args `t` for command `dismiss_project_warning`: invalid type: integer `3`, "
            "expected a string");
  EXPECT_EQ(decode_error(R"({"b": "true"})", [](const Args& a) { a.boolean("b"); }),
            "invalid args `b` for command `dismiss_project_warning`: invalid type: string "
            "\"true\", expected a boolean");
}

// Optional covers only an absent key or null. A value of the wrong type, here 7, still throws, so
// a mistaken argument is not silently treated as left out. The additional key "extra" is ignored.
TEST(ArgsTest, OptionalArgumentsTreatNullAsAbsent) {
  Args empty(Json::parse("{}"), "acknowledge_opened_font");
  Args null_id(Json::parse(R"({"projectId": null})"), "acknowledge_opened_font");
  Args given(Json::parse(R"({"projectId": "p", "extra": 1})"), "acknowledge_opened_font");
  EXPECT_FALSE(empty.optional_text("projectId"));
  EXPECT_FALSE(null_id.optional_text("projectId"));
  EXPECT_EQ(given.optional_text("projectId").value(), "p");
  Args wrong(Json::parse(R"({"projectId": 7})"), "acknowledge_opened_font");
  EXPECT_THROW(wrong.optional_text("projectId"), ArgumentError);
}

// The input has two faults, a missing "a" and a number for "b". Decoding stops at the first throw,
// so the order of the calls in a command body decides which one the page is told about.
TEST(ArgsTest, TheFirstFailingArgumentInDeclaredOrderIsReported) {
  std::string error = decode_error(R"({"b": 1})", [](const Args& a) {
    a.text("a");
    a.text("b");
  });
  EXPECT_NE(error.find("`a`"), std::string::npos) << error;
}

// The explicit lengths matter: a std::string built from a bare literal would stop at the first
// NUL. The path counts 11 characters before the NUL, the NUL itself and 7 after it, 19 in all.
TEST(ArgsTest, HostileTextValues) {
  // Texts naming a path, a name or an identifier never hold U+0000; other
  // texts may (a JSON text can carry it escaped or plain).
  const std::string nul = std::string("/etc/passwd\0.glyphs", 19);
  // A refused text is quoted up to 64 characters, and the ellipsis appears only when something was
  // cut, so 64 y's are shown whole. The limit counts characters: 40 a's and 30 two-byte é's are 70
  // characters in 100 bytes, and the message keeps the 40 a's and the first 24 é's.
  const std::string ten_mb(10 * 1024 * 1024, 'x');
  struct Case {
    const char* what;
    Json args;
    std::function<void(const Args&)> decode;
    std::string expected;  // empty when decoding succeeds
  } cases[] = {
      {"NUL in a path", {{"path", nul}}, [](const Args& a) { a.text("path"); },
       "invalid args `path` for command `dismiss_project_warning`: invalid value: string "
       "\"/etc/passwd\\u0000.glyphs\", expected a string without NUL characters"},
      {"NUL in an identifier", {{"projectId", std::string("a\0b", 3)}},
       [](const Args& a) { a.text("projectId"); },
       "invalid args `projectId` for command `dismiss_project_warning`: invalid value: string "
       "\"a\\u0000b\", expected a string without NUL characters"},
      {"NUL in an optional file name", {{"fileName", std::string("f\0", 2)}},
       [](const Args& a) { a.optional_text("fileName"); },
       "invalid args `fileName` for command `dismiss_project_warning`: invalid value: string "
       "\"f\\u0000\", expected a string without NUL characters"},
      {"NUL in a font key", {{"fontKey", std::string("\0", 1)}}, [](const Args& a) { a.text("fontKey"); },
       "invalid args `fontKey` for command `dismiss_project_warning`: invalid value: string "
       "\"\\u0000\", expected a string without NUL characters"},
      {"NUL in a master id", {{"master", std::string("m\0", 2)}}, [](const Args& a) { a.text("master"); },
       "invalid args `master` for command `dismiss_project_warning`: invalid value: string "
       "\"m\\u0000\", expected a string without NUL characters"},
      {"NUL in JSON text is kept", {{"stateJson", std::string("\"\0\"", 3)}},
       [](const Args& a) { EXPECT_EQ(a.text("stateJson").size(), 3u); }, ""},
      {"a 10 MB value of the wrong type shows 64 characters", {{"remoteRevision", ten_mb}},
       [](const Args& a) { a.u64("remoteRevision"); },
       "invalid args `remoteRevision` for command `dismiss_project_warning`: invalid type: string \"" +
           std::string(64, 'x') + "…\", expected u64"},
      {"64 characters are shown whole", {{"remoteRevision", std::string(64, 'y')}},
       [](const Args& a) { a.u64("remoteRevision"); },
       "invalid args `remoteRevision` for command `dismiss_project_warning`: invalid type: string \"" +
           std::string(64, 'y') + "\", expected u64"},
      {"characters, not bytes, are counted", {{"remoteRevision", std::string(40, 'a') + [] { std::string e; for (int i = 0; i < 30; ++i) e += "é"; return e; }()}},
       [](const Args& a) { a.u64("remoteRevision"); },
       "invalid args `remoteRevision` for command `dismiss_project_warning`: invalid type: string \"" +
           std::string(40, 'a') + [] { std::string e; for (int i = 0; i < 24; ++i) e += "é"; return e; }() +
           "…\", expected u64"},
      {"a huge number", Json::parse("{\"remoteRevision\": -9223372036854775808}"),
       [](const Args& a) { a.u64("remoteRevision"); },
       "invalid args `remoteRevision` for command `dismiss_project_warning`: invalid value: integer "
       "`-9223372036854775808`, expected u64"},
  };
  // Here the arguments are built as JSON values instead of parsed text, so a raw NUL gets into the
  // strings. The error stays empty when decoding succeeds, which is what an empty expectation
  // stands for.
  for (const auto& c : cases) {
    Args args(c.args, "dismiss_project_warning");
    std::string error;
    try {
      c.decode(args);
    } catch (const ArgumentError& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.expected) << c.what;
  }
  // A command with a sentence of its own for a bad path answers it instead.
  Args dropped(Json{{"path", nul}}, "read_dropped_font");
  // ADD_FAILURE catches the case where nothing is thrown at all; without it the test would pass
  // silently if the path were accepted.
  try {
    dropped.path("path", "The selected font could not be read.");
    ADD_FAILURE() << "a path holding NUL was read";
  } catch (const CommandError& e) {
    EXPECT_STREQ(e.what(), "The selected font could not be read.");
  }
  // For a good path the text comes back unchanged and the replacement sentence "bad" plays no
  // part.
  EXPECT_EQ(Args(Json{{"path", "/a.glyphs"}}, "read_dropped_font").path("path", "bad"), "/a.glyphs");
}

// Nested arrays, `depth` levels, around 1.
std::string nested(std::size_t depth) {
  // nested(2) gives [[1]], so the depth counts the arrays and not the number inside.
  return std::string(depth, '[') + "1" + std::string(depth, ']');
}

// The arguments are pasted in as raw text, so that a test can send escapes and depths exactly as
// written without a JSON library normalizing them first.
std::string message(const std::string& args) {
  return R"({"token":"t","name":"save_local_project","args":)" + args + "}";
}

TEST(BridgeMessageTest, ArgumentsThePageCannotSendAreUnreadable) {
  struct Case {
    const char* what;
    std::string text;
    std::map<std::string, std::string> unreadable;
    Json args;  // what reaches the command
  } cases[] = {
      {"nesting of 512 levels", message(R"({"data":)" + nested(512) + "}"), {},
       Json{{"data", Json::parse(nested(512))}}},
      {"nesting of 513 levels", message(R"({"data":)" + nested(513) + R"(,"name":"a"})"),
       {{"data", platform::kArgumentTooDeep}}, Json{{"name", "a"}}},
      {"nesting of 100,000 levels", message(R"({"name":"a","data":)" + nested(100000) + "}"),
       {{"data", platform::kArgumentTooDeep}}, Json{{"name", "a"}}},
      {"nesting of 200,000 levels inside an object",
       message(R"({"data":{"x":)" + nested(200000) + "}}"), {{"data", platform::kArgumentTooDeep}},
       Json::object()},
      {"a lone high surrogate", message(R"({"name":"a\ud800b","base64":"QQ=="})"),
       {{"name", platform::kArgumentLoneSurrogate}}, Json{{"base64", "QQ=="}}},
      {"a lone low surrogate deep in a value", message(R"({"data":[{"k":"\udc00"}],"name":"a"})"),
       {{"data", platform::kArgumentLoneSurrogate}}, Json{{"name", "a"}}},
      {"a surrogate pair is one character", message(R"({"name":"\ud83d\ude00"})"), {},
       Json{{"name", "😀"}}},
      {"an escaped backslash before u is no escape", message(R"({"name":"\\ud800"})"), {},
       Json{{"name", "\\ud800"}}},
      {"no arguments", R"({"token":"t","name":"current_account"})", {}, Json::object()},
  };
  for (const auto& c : cases) {
    auto read = platform::read_bridge_message(c.text);
    // An assertion, because the lines below dereference the result.
    ASSERT_TRUE(read) << c.what;
    EXPECT_EQ(read->token, "t") << c.what;
    EXPECT_EQ(read->unreadable, c.unreadable) << c.what;
    EXPECT_EQ(read->args, c.args) << c.what;
  }
  // Unreadable as a whole: not a message, no token, or deep outside the arguments.
  for (const std::string& text : {std::string("[]"), std::string(R"({"name":"x"})"),
                                 std::string(R"({"token":"t","args":{})") + "x",
                                 R"({"token":)" + nested(100000) + "}"}) {
    // Only the start of the text is printed, since one of them is more than 200,000 characters
    // long.
    EXPECT_FALSE(platform::read_bridge_message(text)) << text.substr(0, 40);
  }
}

// The unreadable argument is an optional one on purpose. It is missing from args, so without the
// unreadable map handed to dispatch_command it would look like an argument the page left out, and
// the body would go on and set ran.
TEST(BridgeMessageTest, AnUnreadableArgumentIsTheArgumentErrorOfItsCommand) {
  CommandTable table;
  bool ran = false;
  table.add_main("save_local_project", [&](CommandContext& c) {
    (void)c.args.optional_text("projectId");
    (void)c.args.text("name");
    ran = true;
    return Json(nullptr);
  });
  App app;
  for (const std::string& text : {message(R"({"projectId":"\udfff","name":"n"})"),
                                 message(R"({"projectId":)" + nested(100000) + R"(,"name":"n"})")}) {
    auto read = platform::read_bridge_message(text);
    ASSERT_TRUE(read);
    BridgeAnswer answer;
    // The callback writes to a local that is read straight after the call, so the test relies on a
    // main command being answered before dispatch_command returns.
    dispatch_command(table, app, {read->name, read->args, nullptr, read->unreadable},
                     [&](BridgeAnswer a) { answer = std::move(a); });
    EXPECT_FALSE(answer.ok);
    // rfind with position 0 is a prefix test. The reason after the colon differs between the two
    // messages and is left open.
    EXPECT_EQ(answer.error.rfind("invalid args `projectId` for command `save_local_project`: invalid value: ", 0), 0u)
        << answer.error;
  }
  EXPECT_FALSE(ran);
}

// Names have to match exactly: another case, a trailing space, a mere prefix and the empty name
// all miss. The name is repeated unchanged in the answer, so the empty one gives two spaces in a
// row.
TEST(DispatchTest, UnknownAndWrongCaseNamesAreNotFound) {
  CommandTable table;
  bool ran = false;
  table.add_main("current_account", [&](CommandContext&) {
    ran = true;
    return Json(nullptr);
  });
  App app;
  for (std::string name : {"Current_account", "current_account ", "current", ""}) {
    BridgeAnswer answer;
    dispatch_command(table, app, {name, Json::object(), nullptr},
                     [&](BridgeAnswer a) { answer = std::move(a); });
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error, "Command " + name + " not found");
  }
  EXPECT_FALSE(ran);
}

// The body runs on a thread other than the caller's, so answers are collected through promises.
// The first dispatch lacks "page" and fails in decoding before it reaches ran_on; only the second
// sets that promise, which could not be set twice.
TEST(DispatchTest, AsyncCommandsDecodeAndAnswerFromTheRuntime) {
  CommandTable table;
  std::promise<std::thread::id> ran_on;
  table.add_async("open_admin_page", [&](CommandContext& c) {
    std::string page = c.args.text("page");
    ran_on.set_value(std::this_thread::get_id());
    return Json(page);
  });
  App app;
  std::promise<BridgeAnswer> bad, good;
  dispatch_command(table, app, {"open_admin_page", Json::object(), nullptr},
                   [&](BridgeAnswer a) { bad.set_value(std::move(a)); });
  dispatch_command(table, app, {"open_admin_page", Json{{"page", "forum"}}, nullptr},
                   [&](BridgeAnswer a) { good.set_value(std::move(a)); });
  // get() blocks until the answer arrives. Both answers are awaited before the test ends because
  // the callbacks hold references to its local promises.
  BridgeAnswer b = bad.get_future().get();
  EXPECT_EQ(b.error,
            "invalid args `page` for command `open_admin_page`: command open_admin_page missing "
            "required key page");
  BridgeAnswer g = good.get_future().get();
  EXPECT_TRUE(g.ok);
  EXPECT_EQ(g.value, "forum");
  EXPECT_TRUE(ran_on.get_future().get() != std::this_thread::get_id());
}

// The sentence of a CommandError reaches the page as it is, with nothing put before it, unlike the
// failures in the next test.
TEST(DispatchTest, CommandErrorsAreAnsweredAsTheirSentence) {
  CommandTable table;
  table.add_main("save_json_file", [](CommandContext&) -> Json {
    throw CommandError("The file could not be saved.");
  });
  App app;
  BridgeAnswer answer;
  dispatch_command(table, app, {"save_json_file", Json::object(), nullptr},
                   [&](BridgeAnswer a) { answer = std::move(a); });
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.error, "The file could not be saved.");
}

// A body may throw anything, and the caller still gets an answer. The thrown int carries no text,
// so the general sentence stands alone; the runtime_error has its text appended after a colon.
// Both the main and the async route are covered, as each runs the body in a different place.
TEST(DispatchTest, AnyOtherFailureOfABodyIsAnsweredNotThrown) {
  CommandTable table;
  table.add_main("launch_glyphs", [](CommandContext&) -> Json { throw 42; });
  table.add_async("load_json_file", [](CommandContext&) -> Json { throw std::runtime_error("disk"); });
  App app;
  BridgeAnswer main_answer;
  dispatch_command(table, app, {"launch_glyphs", Json::object(), nullptr},
                   [&](BridgeAnswer a) { main_answer = std::move(a); });
  EXPECT_FALSE(main_answer.ok);
  EXPECT_EQ(main_answer.error, "The command failed.");
  std::promise<BridgeAnswer> async_answer;
  dispatch_command(table, app, {"load_json_file", Json::object(), nullptr},
                   [&](BridgeAnswer a) { async_answer.set_value(std::move(a)); });
  EXPECT_EQ(async_answer.get_future().get().error, "The command failed: disk");
}

// The inner block ends the first hold normally, which must leave the state usable. It also
// releases the lock before the second one is taken.
TEST(GuardedTest, AHolderLeavingByAnExceptionPoisonsTheState) {
  platform::Guarded<int> state(1);
  {
    auto lock = state.lock();
    ASSERT_TRUE(lock);
    **lock = 2;
  }
  EXPECT_FALSE(state.poisoned());
  // The lock is declared inside the try block, so unwinding destroys it while the exception is in
  // flight; that is what poisons the state. From then on lock() returns nothing instead of access
  // to a value that may be half changed.
  try {
    auto lock = state.lock();
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(state.poisoned());
  EXPECT_FALSE(state.lock());
}

}  // namespace
}  // namespace tl::shell
