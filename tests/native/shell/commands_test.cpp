#include "shell/commands.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "platform/guarded.h"

namespace tl::shell {
namespace {

using platform::BridgeAnswer;

struct DecodeCase {
  const char* what;
  const char* args;
  const char* expected;  // empty when decoding succeeds
};

std::string decode_error(const std::string& json_text, const std::function<void(const Args&)>& f) {
  Args args(Json::parse(json_text), "dismiss_project_warning");
  try {
    f(args);
  } catch (const ArgumentError& e) {
    return e.what();
  }
  return "";
}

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

TEST(ArgsTest, TheFirstFailingArgumentInDeclaredOrderIsReported) {
  std::string error = decode_error(R"({"b": 1})", [](const Args& a) {
    a.text("a");
    a.text("b");
  });
  EXPECT_NE(error.find("`a`"), std::string::npos) << error;
}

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
  BridgeAnswer b = bad.get_future().get();
  EXPECT_EQ(b.error,
            "invalid args `page` for command `open_admin_page`: command open_admin_page missing "
            "required key page");
  BridgeAnswer g = good.get_future().get();
  EXPECT_TRUE(g.ok);
  EXPECT_EQ(g.value, "forum");
  EXPECT_TRUE(ran_on.get_future().get() != std::this_thread::get_id());
}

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

TEST(GuardedTest, AHolderLeavingByAnExceptionPoisonsTheState) {
  platform::Guarded<int> state(1);
  {
    auto lock = state.lock();
    ASSERT_TRUE(lock);
    **lock = 2;
  }
  EXPECT_FALSE(state.poisoned());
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
