// The persistent workers: the request line, one exchange with every rule of
// the line protocol, the slots, and the start-up prewarm.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "app/setup.h"
#include "engine/engine_sandbox.h"
#include "engine/workers.h"
#include "platform/random.h"
#include "shell/account_status.h"

namespace tl::engine {
namespace {

using testing::EngineSandbox;
using testing::Json;
namespace fs = std::filesystem;

// The id is set last, so it wins over an id already in extra.
std::string line_for(const std::string& id, const Json& extra = Json::object()) {
  Json request = extra;
  request["id"] = id;
  return request_line(request);
}

TEST(RequestLineTest, CompactSortedOneLine) {
  // The keys are given unsorted and come out sorted, those nested in data as well, so the order in
  // which a request is put together does not change its text. One newline ends the line.
  Json request = {{"source", "/tmp/a b"}, {"id", "x"}, {"data", {{"pairs", Json::array()}, {"b", 1}, {"a", 2}}},
                  {"fontKey", "k"}, {"master", ""}};
  EXPECT_EQ(request_line(request),
            "{\"data\":{\"a\":2,\"b\":1,\"pairs\":[]},\"fontKey\":\"k\",\"id\":\"x\",\"master\":\"\","
            "\"source\":\"/tmp/a b\"}\n");
  // A path that is not valid UTF-8 still makes one line of JSON.
  EXPECT_EQ(request_line({{"source", "/tmp/\xff.otf"}}), "{\"source\":\"/tmp/\xEF\xBF\xBD.otf\"}\n");
}

// One fresh autokern worker per case running `script`, asked once.
platform::Result<Json> autokern_once(const Json& script, std::string* id_out = nullptr) {
  EngineSandbox box;
  box.install_fake({{"autokern-server", {{"script", script}}}});
  auto worker = spawn_persistent_autokern(box.app);
  // The prefix keeps a worker that did not start apart from an exchange that failed, as both come
  // back as a plain error text.
  if (!worker) return platform::Failure{"spawn: " + worker.error()};
  const std::string id = platform::new_uuid_v4();
  if (id_out) *id_out = id;
  return autokern_exchange(worker->get(), line_for(id), id);
}

TEST(AutokernExchangeTest, OnlyTheLineWithTheRequestIdAnswers) {
  // Each line misses in its own way: plain text, an empty line, another request's id, an array, a
  // string, a number as id, no id, and the right id in a line that is not valid JSON. All must be
  // skipped without ending the exchange. The stderr line below has the right id too, but not on
  // the stream that carries answers.
  const Json noise = Json::array({"progress 10%", "", "{\"id\":\"another-request\",\"ok\":true,\"result\":1}",
                                  "[1,2]", "\"text\"", "{\"id\":7,\"ok\":true}", "{\"ok\":true,\"result\":2}",
                                  "{\"id\":\"$id\" trailing"});
  std::string id;
  auto answer = autokern_once(Json::array({{{"stdout_before", noise},
                                            {"stderr_before", Json::array({"log line", "{\"id\":\"$id\"}"})},
                                            {"answer", "echo"}}}),
                              &id);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["echo"]["id"], id);
}

// Only the boolean true counts as success, and a missing result is then null. Otherwise the error
// text is passed on untouched, with its spaces and even when empty; "Local Autokern failed."
// stands in when the error is missing or not a string. The text "true" is thus a failure even
// beside a result.
TEST(AutokernExchangeTest, AnswerRules) {
  struct Case {
    const char* name;
    Json answer;      // the answer line, "$id" standing for the request's id
    bool ok;
    Json expected;    // the result, or the error text
  } cases[] = {
      {"ok true with a result", {{"id", "$id"}, {"ok", true}, {"result", {{"pairs", Json::array()}}}}, true,
       {{"pairs", Json::array()}}},
      {"ok true without a result", {{"id", "$id"}, {"ok", true}}, true, nullptr},
      {"ok as the text true", {{"id", "$id"}, {"ok", "true"}, {"result", 1}, {"error", "Not really."}}, false,
       "Not really."},
      {"ok as the text true, no error", {{"id", "$id"}, {"ok", "true"}, {"result", 1}}, false,
       "Local Autokern failed."},
      {"an error as sent", {{"id", "$id"}, {"error", "  The master is unknown. "}}, false,
       "  The master is unknown. "},
      {"an empty error stays empty", {{"id", "$id"}, {"ok", false}, {"error", ""}}, false, ""},
      {"an error that is not text", {{"id", "$id"}, {"error", 5}}, false, "Local Autokern failed."},
  };
  for (const auto& c : cases) {
    auto answer = autokern_once(Json::array({{{"answer", c.answer}}}));
    ASSERT_EQ(answer.ok(), c.ok) << c.name << ": " << answer.error();
    if (c.ok) {
      EXPECT_EQ(*answer, c.expected) << c.name;
    } else {
      EXPECT_EQ(answer.error(), c.expected.get<std::string>()) << c.name;
    }
  }
}

TEST(AutokernExchangeTest, AWorkerThatEndsIsFoundOut) {
  // Ending before the answer: output ends and the process terminates.
  auto silent = autokern_once(Json::array({{{"answer", "none"}, {"then", "exit"}}}));
  EXPECT_EQ(silent.error(), "The local Autokern worker stopped unexpectedly.");
  auto killed = autokern_once(Json::array({{{"answer", "none"}, {"then", "kill"}}}));
  EXPECT_EQ(killed.error(), "The local Autokern worker stopped unexpectedly.");

  // Once it has ended, writing the next request fails.
  EngineSandbox box;
  box.install_fake({{"autokern-server", {{"script", Json::array({{{"answer", "echo"}, {"then", "exit"}}})}}}});
  auto worker = spawn_persistent_autokern(box.app);
  ASSERT_TRUE(worker);
  const std::string first = platform::new_uuid_v4();
  ASSERT_TRUE(autokern_exchange(worker->get(), line_for(first), first));
  // The worker exits right after its first answer. Whether the next request
  // still fits into the pipe (and the exit is then read) or the write already
  // finds the pipe closed depends on how fast the process ends; either way the
  // request fails with one of the two sentences of a stopped worker.
  const std::string second = platform::new_uuid_v4();
  const std::string after_exit = autokern_exchange(worker->get(), line_for(second), second).error();
  EXPECT_TRUE(after_exit == "The local Autokern worker stopped unexpectedly." ||
              after_exit == "The local Autokern worker stopped.")
      << after_exit;
  const std::string third = platform::new_uuid_v4();
  // By now the second request has already failed on the ended process, so this write must fail.
  // The sentence without "unexpectedly" belongs to a failed write, the other one to output that
  // ended before an answer came.
  EXPECT_EQ(autokern_exchange(worker->get(), line_for(third), third).error(),
            "The local Autokern worker stopped.");
  EXPECT_EQ(autokern_exchange(nullptr, line_for(third), third).error(),
            "The local Autokern worker could not start.");
}

// An empty optional means success. Unlike in the Autokern exchange the error is trimmed, and one
// that trimming leaves empty gives way to the general sentence. The number 1 for ok does not count
// as true.
TEST(PreviewExchangeTest, AnswerRules) {
  struct Case {
    const char* name;
    Json step;
    std::optional<std::string> error;
  } cases[] = {
      {"ok true", {{"answer", {{"id", "$id"}, {"ok", true}}}}, std::nullopt},
      {"an error trimmed", {{"answer", {{"id", "$id"}, {"error", "\n The font has no glyphs.  "}}}},
       "The font has no glyphs."},
      {"an error of spaces only", {{"answer", {{"id", "$id"}, {"error", "   "}}}},
       "The local preview could not be generated."},
      {"no error", {{"answer", {{"id", "$id"}, {"ok", 1}}}}, "The local preview could not be generated."},
      {"ends before answering", {{"answer", "none"}, {"then", "exit"}},
       "The turbo preview worker stopped unexpectedly."},
  };
  for (const auto& c : cases) {
    EngineSandbox box;
    box.install_fake({{"preview-server", {{"script", Json::array({c.step})}}}});
    auto worker = spawn_persistent_preview(box.app);
    ASSERT_TRUE(worker) << worker.error();
    const std::string id = platform::new_uuid_v4();
    EXPECT_EQ(preview_exchange(worker->get(), line_for(id), id), c.error) << c.name;
  }
  EXPECT_EQ(preview_exchange(nullptr, "{}\n", "x"), "The turbo preview worker could not start.");
}

// The script has two steps, an echo and an error. The first request starts the worker, the second
// reuses it and gets the error, which empties the slot; the third starts a new process, whose
// script begins again with the echo. Hence two starts for three requests.
TEST(WorkerSlotTest, StartsOnceReusesAndDropsAFailedWorker) {
  EngineSandbox box;
  box.install_fake({{"autokern-server",
                     {{"script", Json::array({{{"answer", "echo"}},
                                              {{"answer", {{"id", "$id"}, {"error", "Scripted."}}}}})}}}});
  auto& slot = box.app.state<PersistentAutokernState>();
  auto ask = [&] {
    const std::string id = platform::new_uuid_v4();
    // The outcome has two layers: the outer one fails when no worker can be had, and the inner
    // result is that of the exchange, next to started, which tells whether this call launched the
    // process.
    return ask_autokern_worker(box.app, line_for(id), id);
  };
  auto first = ask();
  ASSERT_TRUE(first && first->result);
  EXPECT_TRUE(first->started);
  auto second = ask();
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->started);
  EXPECT_EQ(second->result.error(), "Scripted.");
  // An error answer is enough for this, although the worker did reply to the request.
  EXPECT_FALSE(**slot.lock()) << "a failed exchange empties the slot";
  auto third = ask();
  ASSERT_TRUE(third && third->result);
  EXPECT_TRUE(third->started);
  EXPECT_EQ(box.starts("autokern-server"), 2);
}

TEST(WorkerSlotTest, NoWorkerAndNoExchangeWhenTheSlotCannotServe) {
  {
    EngineSandbox box;  // no engine
    auto answer = ask_autokern_worker(box.app, line_for("a"), "a");
    EXPECT_EQ(answer.error(), "The local font engine is missing: " + box.engine_path().string());
    auto preview = ask_preview_worker(box.app, line_for("a"), "a");
    EXPECT_EQ(preview.error(), "The local font engine is missing: " + box.engine_path().string());
  }
  {
    EngineSandbox box;
    box.install_fake({{"autokern-server", Json::object()}, {"preview-server", Json::object()}});
    // Both fakes are installed, so only the poisoned slots can be the reason for the refusals; the
    // zero starts below show that a slot is checked before anything is spawned.
    box.app.state<PersistentAutokernState>().lock()->poison();
    box.app.state<PersistentPreviewState>().lock()->poison();
    EXPECT_EQ(ask_autokern_worker(box.app, line_for("a"), "a").error(),
              "The local Autokern worker is unavailable.");
    EXPECT_EQ(ask_preview_worker(box.app, line_for("a"), "a").error(),
              "The turbo preview worker is unavailable.");
    EXPECT_EQ(box.starts("autokern-server") + box.starts("preview-server"), 0);
  }
}

TEST(WorkerSlotTest, AutokernRequestsTakeTurnsWhilePreviewsGoOn) {
  EngineSandbox box;
  // The quick step serves the warm-up and the two slow ones the concurrent requests, one step per
  // request. Taking turns, the slow ones need about 1.2 seconds, and the preview is sent some 100
  // ms after they are launched. Had it waited for the first of them, it could not finish before
  // 600 ms.
  const Json quick = {{"answer", "echo"}};
  const Json slow = {{"sleep", 0.6}, {"answer", "echo"}};
  const Json preview_ok = {{"answer", {{"id", "$id"}, {"ok", true}}}};
  box.install_fake({{"autokern-server", {{"script", Json::array({quick, slow, slow})}}},
                    {"preview-server", {{"script", Json::array({preview_ok, preview_ok})}}}});
  // Both workers running and answering already, so only the exchanges count.
  auto warm_up = [&](auto ask) {
    const std::string id = platform::new_uuid_v4();
    return bool(ask(box.app, line_for(id), id));
  };
  ASSERT_TRUE(warm_up(ask_autokern_worker));
  ASSERT_TRUE(warm_up(ask_preview_worker));

  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  auto autokern = [&] {
    const std::string id = platform::new_uuid_v4();
    auto answer = ask_autokern_worker(box.app, line_for(id), id);
    return answer && answer->result && (*answer->result)["echo"]["id"] == id;
  };
  auto a = std::async(std::launch::async, autokern);
  auto b = std::async(std::launch::async, autokern);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::string id = platform::new_uuid_v4();
  auto preview = ask_preview_worker(box.app, line_for(id), id);
  // Taken before the futures are waited for, or the slow requests would be counted in.
  const auto preview_done = Clock::now() - start;
  ASSERT_TRUE(preview);
  // The value of this optional is an error text, so having none is the success.
  EXPECT_FALSE(preview->has_value());
  EXPECT_TRUE(a.get());
  EXPECT_TRUE(b.get());
  EXPECT_LT(preview_done, std::chrono::milliseconds(600)) << "the preview waited for Autokern";

  // The worker got the second request only after it had answered the first.
  int autokern_pid = 0;
  // The events of both servers can be in one list, so the Autokern worker's pid is looked up by
  // its first argument and then used to pick out its events.
  for (const auto& call : box.calls())
    if (call["argv"][0] == "autokern-server") autokern_pid = call["pid"];
  std::vector<std::string> autokern_order;
  for (const auto& e : box.events())
    if (e["pid"] == autokern_pid) autokern_order.push_back(e["event"]);
  EXPECT_EQ(autokern_order, (std::vector<std::string>{"recv", "send", "recv", "send", "recv", "send"}));
}

TEST(PrewarmTest, FillsTheSlotOrReportsWhyNot) {
  {
    EngineSandbox box;
    box.install_fake({{"autokern-server", Json::object()}});
    auto stale = spawn_persistent_autokern(box.app);
    ASSERT_TRUE(stale);
    // Kept only to compare addresses. Once stale is overwritten below, this test holds the old
    // worker through the slot alone, so the record may be gone after the prewarm and must not be
    // followed.
    auto* stale_record = stale->get();
    **box.app.state<PersistentAutokernState>().lock() = *stale;
    stale = platform::Failure{"released"};
    ::testing::internal::CaptureStderr();
    prewarm_persistent_autokern(box.app);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    auto slot = box.app.state<PersistentAutokernState>().lock();
    ASSERT_TRUE(**slot);
    EXPECT_NE((**slot).get(), stale_record) << "the new worker replaces the one held before";
    // Two starts, the stale worker and its replacement. The count is waited for because a process
    // may record its start only after the spawn has returned.
    EXPECT_EQ(box.wait_for_starts("autokern-server", 2), 2);
  }
  {
    EngineSandbox box;
    ::testing::internal::CaptureStderr();
    prewarm_persistent_autokern(box.app);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[Tessolume Autokern] prewarm failed: The local font engine is missing: " +
                  box.engine_path().string() + "\n");
    EXPECT_FALSE(**box.app.state<PersistentAutokernState>().lock());
  }
  {
    EngineSandbox box;
    box.install_fake({{"autokern-server", Json::object()}});
    // With a poisoned slot the prewarm gives up without a word, unlike with the missing engine
    // above, which is reported.
    box.app.state<PersistentAutokernState>().lock()->poison();
    ::testing::internal::CaptureStderr();
    prewarm_persistent_autokern(box.app);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // Gives a process that was started after all the time to record itself; without the pause a
    // count of zero could simply be too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(box.starts("autokern-server"), 0);
  }
}

TEST(SetupApplicationTest, PrewarmsAndProbesInTheBackground) {
  EngineSandbox box;
  // The health answer supplies both halves of the version text expected below: engine "fake 1" and
  // python "3.11.2" become one string with a middle dot and the word Python between them.
  box.install_fake({{"autokern-server", Json::object()},
                    {"health", {{"stdout", R"({"ok":true,"engine":"fake 1","python":"3.11.2"})"}}}});
  EXPECT_EQ(app::setup_application(box.app), std::nullopt);
  EXPECT_TRUE(**box.app.state<PersistentAutokernState>().lock()) << "the worker runs after setup";
  EXPECT_EQ(box.wait_for_starts("autokern-server", 1), 1);
  bool probed = false;
  // Polls for at most 100 rounds of 50 ms, about five seconds, as the probe finishes in its own
  // time. The lock lives for the one statement only, so the probe can store its result during the
  // sleep.
  for (int i = 0; i < 100 && !probed; ++i) {
    probed = (*box.app.state<shell::AppState>().lock())->local_engine_version == "fake 1 \u00b7 Python 3.11.2";
    if (!probed) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(probed);
  EXPECT_TRUE((*box.app.state<shell::AppState>().lock())->local_engine_available);
}

}  // namespace
}  // namespace tl::engine
