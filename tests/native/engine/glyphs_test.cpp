// The Glyphs commands against the plug-in double (outside/glyphs-plugin) on
// its fixed port 47831; the tests that use the port hold the machine-wide
// lock that every user of that port takes.
#include "engine/glyphs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "engine/bytes.h"
#include "engine/engine_sandbox.h"
#include "platform/dialogs.h"
#include "platform/http.h"
#include "platform/process.h"
#include "shell/fake_shell.h"

namespace tl::engine {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace std::chrono_literals;

const std::string kLauncher = std::string(TL_SOURCE_DIR) + "/outside/glyphs-plugin/launch-glyphs";
const std::string kControl = "http://127.0.0.1:47831/__control/";
constexpr const char* kPortLock = "/tmp/tessolume-glyphs-plugin-47831.lock";

// Looks beside the source tree first, then under /work. A fixture found in neither place gives an
// empty string and no error, so callers must check for that before using the text.
std::string fixture_text(const std::string& name) {
  std::ifstream in(fs::path(TL_SOURCE_DIR) / ".." / "shared" / "fixtures" / "glyphs" / name, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.empty()) {
    std::ifstream again(fs::path("/work/shared/fixtures/glyphs") / name, std::ios::binary);
    text.assign((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
  }
  return text;
}

// The real runner, recording every command it runs.
class RecordingRunner : public platform::ProcessRunner {
 public:
  std::vector<platform::ProcessCommand> commands;
  platform::Result<platform::ProcessOutput> run(const platform::ProcessCommand& command,
                                                std::string_view input) override {
    // Recorded before the command runs, so an attempt that cannot even start still counts. The
    // launch test relies on this when it expects two runs although the first launcher does not
    // exist.
    commands.push_back(command);
    return real_->run(command, input);
  }
  // Workers pass straight through: the recorded commands are those given to run().
  platform::Result<platform::WorkerProcess> spawn_worker(const platform::ProcessCommand& command) override {
    return real_->spawn_worker(command);
  }

 private:
  std::shared_ptr<platform::ProcessRunner> real_ = platform::gio_process_runner();
};

// Each inner list is one launcher, the program first and its arguments after it. No lists at all
// gives an empty JSON array, which the tests use for a build without a launcher.
Json launcher(const std::vector<std::vector<std::string>>& vectors) {
  Json value = Json::array();
  for (const auto& v : vectors) value.push_back(v);
  return value;
}

// Fixture for tests that need no port. Commands really run, but pauses are only noted, so a test
// can check the exact waiting times without spending them.
class GlyphsTest : public ::testing::Test {
 protected:
  testing::EngineSandbox box;
  tl::testing::FakeShell shell;
  std::shared_ptr<tl::testing::FakeWindow> main = shell.add("main", "");
  std::shared_ptr<RecordingRunner> runner = std::make_shared<RecordingRunner>();
  std::vector<std::chrono::milliseconds> pauses;
  // The callback writes to pauses through this, so the tests must pass this timing object to the
  // code they call for its waits to be recorded.
  GlyphsTiming timing{[this](std::chrono::milliseconds ms) { pauses.push_back(ms); }};

  void SetUp() override {
    box.app.shell = &shell;
    box.app.provide<platform::ProcessRunner>(runner);
    use_launcher({{kLauncher, "Glyphs 4"}, {kLauncher, "Glyphs 3"}});
  }
  // The app keeps a plain pointer to the shell, which is destroyed before the box, so it is
  // cleared here.
  void TearDown() override { box.app.shell = nullptr; }

  void use_launcher(const std::vector<std::vector<std::string>>& vectors) {
    box.app.config.raw["glyphsLauncher"] = launcher(vectors);
  }
};

// Tests that need the port: the lock, and no double running at the start or
// the end.
class GlyphsPluginTest : public GlyphsTest {
 protected:
  int lock_fd = -1;

  // The order matters. The lock comes first and blocks until any other holder is done; only then
  // may a double left on the port be stopped, since before that it could belong to a running test.
  void SetUp() override {
    lock_fd = ::open(kPortLock, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(lock_fd, 0);
    ASSERT_EQ(::flock(lock_fd, LOCK_EX), 0);
    quit_double();
    GlyphsTest::SetUp();
  }
  void TearDown() override {
    // The double is stopped while the lock is still held, so the next holder does not meet it on
    // the port.
    quit_double();
    ::flock(lock_fd, LOCK_UN);
    ::close(lock_fd);
    GlyphsTest::TearDown();
  }

  // Anything but GET starts as a POST request and then has its method overwritten, which is how
  // DELETE is sent. A null body means that no JSON body is attached.
  static platform::HttpResult control_request(const std::string& method, const std::string& name,
                                              const Json& body = nullptr) {
    auto client = platform::make_http_client({});
    platform::HttpRequest request = method == "GET" ? platform::HttpRequest::get(kControl + name)
                                                    : platform::HttpRequest::post(kControl + name);
    request.method = method;
    if (!body.is_null()) request.json(body);
    return client->send(request);
  }
  // For control calls that must work: no reply, or a status other than 200, throws and so fails
  // the test at once. Calls that may fail use control_request instead.
  static Json control(const std::string& method, const std::string& name, const Json& body = nullptr) {
    auto result = control_request(method, name, body);
    if (!result || result.response->status != 200) throw std::runtime_error("control " + name + " failed");
    return Json::parse(result.response->body);
  }
  // Returns at once when nobody answers the quit request. Otherwise it polls until health requests
  // stop being answered, at most 200 times with 50 ms between them, about 10 seconds. Running out
  // of tries is not reported.
  static void quit_double() {
    if (!control_request("POST", "quit")) return;
    for (int i = 0; i < 200 && control_request("GET", "health"); ++i) std::this_thread::sleep_for(50ms);
  }
  // Starts the double the way the application does.
  void start_double() {
    ASSERT_EQ(launch_glyphs(box.app, timing), std::nullopt);
    // The launch leaves traces in the double's log, the runner, the pauses and the window. All
    // four are emptied so that a test sees only what it causes itself.
    control("DELETE", "log");
    runner->commands.clear();
    pauses.clear();
    main->calls.clear();
  }
  // Gives the requests the double received on one path, in the order of its log. The control call
  // throws if the double is gone, so a missing double is not mistaken for an empty log.
  std::vector<Json> logged(const std::string& path) {
    std::vector<Json> rows;
    const Json log = control("GET", "log");
    for (const Json& r : log["requests"])
      if (r["path"] == path) rows.push_back(r);
    return rows;
  }
  // Compares names with their exact case and gives the first match. No value means the header was
  // not sent, which differs from a header sent empty.
  static std::optional<std::string> header(const Json& row, const std::string& name) {
    for (const Json& h : row["headers"])
      if (h[0].get<std::string>() == name) return h[1].get<std::string>();
    return std::nullopt;
  }
  // Runs the whole preparation on raw bytes: it launches Glyphs, probes the plug-in and sends the
  // source. The Base64 step is done here, so tests of malformed Base64 call prepare_glyphs_preview
  // themselves.
  platform::Result<std::string> prepare(const std::string& bytes, const std::string& name,
                                        const std::string& master = "m01") {
    return prepare_glyphs_preview(box.app, encode_base64(bytes), name, master, timing);
  }
};

TEST_F(GlyphsTest, LaunchTriesGlyphs4ThenGlyphs3AndAnswersTheirSentences) {
  struct Case {
    std::vector<std::vector<std::string>> vectors;
    std::optional<std::string> answer;  // nothing: started
    std::size_t runs;
  };
  const std::string missing = (box.root / "no-such-launcher").string();
  const Case cases[] = {
      // Glyphs 4 fails, Glyphs 3 starts.
      {{{"/bin/false"}, {"/bin/sh", "-c", "exit 0", "Glyphs 3"}}, std::nullopt, 2},
      {{{"/bin/true", "Glyphs 4"}, {"/bin/false"}}, std::nullopt, 1},
      // Both ran and ended with a failure.
      {{{"/bin/false"}, {"/bin/false"}}, std::string(kGlyphsNotOpened), 2},
      // The last attempt that could not start gives its text.
      {{{missing}, {"/bin/false"}}, std::nullopt, 2},
      // No launcher (product builds): neither can start.
      {{}, std::string(kGlyphsNotOpenedBecause) + "no launcher is set for Glyphs 3", 0},
  };
  // All cases share one fixture, so the records are emptied before each launch.
  for (const Case& c : cases) {
    use_launcher(c.vectors);
    runner->commands.clear();
    pauses.clear();
    main->calls.clear();
    auto answer = launch_glyphs(box.app, timing);
    // Stops the test on a wrong count, because the loop below indexes the recorded commands up to
    // the expected number.
    ASSERT_EQ(runner->commands.size(), c.runs);
    for (std::size_t i = 0; i < c.runs; ++i) {
      EXPECT_EQ(runner->commands[i].program, c.vectors[i][0]);
      EXPECT_EQ(runner->commands[i].arguments,
                std::vector<std::string>(c.vectors[i].begin() + 1, c.vectors[i].end()));
    }
    // This case does not use the answer in its table row. The first launcher cannot start and the
    // second runs but fails; the reason for the failed start wins over the general sentence that
    // two failed runs give.
    if (c.vectors.size() == 2 && c.vectors[0][0] == missing) {
      ASSERT_TRUE(answer);
      EXPECT_TRUE(answer->starts_with(kGlyphsNotOpenedBecause)) << *answer;
      // The reason is the runner's sentence, which names no path.
      EXPECT_EQ(*answer, std::string(kGlyphsNotOpenedBecause) +
                             "The process could not be started: No such file or directory.")
          << *answer;
    } else {
      EXPECT_EQ(answer, c.answer);
    }
    // Only a successful launch waits, once for 450 ms, and brings the main window forward. A
    // failed one leaves both records empty, however many launchers were tried.
    const bool started = !answer;
    EXPECT_EQ(pauses, started ? std::vector<std::chrono::milliseconds>{450ms}
                              : std::vector<std::chrono::milliseconds>{});
    const std::vector<std::string> forward = {"show", "focus"};
    EXPECT_EQ(main->calls, started ? forward : std::vector<std::string>());
  }
}

// Runs without the port lock because a refused source never gets as far as a probe. /bin/true
// stands for a Glyphs that starts.
TEST_F(GlyphsTest, RefusedSourcesAnswerAfterTheLaunchAndBeforeAnyRequest) {
  use_launcher({{"/bin/true"}});
  struct Case {
    std::string base64;
    std::string master;
    std::string error;
  };
  // The master travels as a header value, so one with a line break or a NUL is refused, unlike a
  // bad file name, which is replaced. The length 2 keeps the NUL inside the string. The text e30
  // would be valid Base64 for {} if it ended in an equals sign.
  const Case cases[] = {
      {"", "m01", kGlyphsSourceInvalidSize},
      {"not base64!", "m01", kGlyphsSourceInvalid},
      {"e30", "m01", kGlyphsSourceInvalid},  // padding missing
      {encode_base64("{}"), "m01\r\nX-Other: 1", kGlyphsSourceInvalid},
      {encode_base64("{}"), std::string("m\0", 2), kGlyphsSourceInvalid},
  };
  for (const Case& c : cases) {
    runner->commands.clear();
    pauses.clear();
    auto answer = prepare_glyphs_preview(box.app, c.base64, "Font.glyphs", c.master, timing);
    EXPECT_EQ(answer.error(), c.error) << c.base64;
    EXPECT_EQ(runner->commands.size(), 1u);                       // Glyphs was launched
    EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>{450ms});  // and nothing probed
  }
  // The source is empty here as well, yet the launcher's error is the answer: the launch is tried
  // before the source is looked at.
  use_launcher({});
  EXPECT_EQ(prepare_glyphs_preview(box.app, "", "Font.glyphs", "", timing).error(),
            std::string(kGlyphsNotOpenedBecause) + "no launcher is set for Glyphs 3");
}

TEST_F(GlyphsPluginTest, TheSourceGoesToTheReadyPluginWithItsHeaders) {
  start_double();
  const std::string source = fixture_text("GlyphsUnitTestSans3.glyphs");
  ASSERT_FALSE(source.empty());
  // A Corner component in a layer; the double drops it.
  std::string hinted = source;
  // Searching for layerId from the position of glyph A finds the first one after that glyph's
  // name, so the hint lands in a layer of A and not in an earlier glyph.
  const std::size_t layer = hinted.find("layerId =", hinted.find("glyphname = A;"));
  hinted.insert(layer, "hints = (\n{\nname = _corner.x;\ntype = Corner;\n}\n);\n");
  // What the double answers: the list without the component.
  std::string processed = source;
  // The same offset is valid in both copies because the text before it is identical.
  processed.insert(layer, "hints = (\n);\n");

  struct Case {
    std::string name;
    std::string master;
    std::string sent_name;
  };
  // A name ending in .glyphs in any case is kept as it is. A wrong extension, a line break or a
  // tab makes the whole name fall back to font.glyphs. The empty master is still sent, as an empty
  // header.
  const Case cases[] = {
      {"Font.GLYPHS", "C4872ECA-A3A9-40AB-960A-1DB2202F16DE", "Font.GLYPHS"},
      {"Font.txt", "m01", "font.glyphs"},
      {"Bad\r\nX-Injected: 1.glyphs", "", "font.glyphs"},
      {"Tab\t.glyphs", "m01", "font.glyphs"},
  };
  for (const Case& c : cases) {
    control("DELETE", "log");
    main->calls.clear();
    auto answer = prepare(hinted, c.name, c.master);
    ASSERT_TRUE(answer) << answer.error();
    // Compared inside EXPECT_TRUE so that a mismatch does not print two whole font sources.
    EXPECT_TRUE(decode_base64(*answer) == processed) << c.name;
    // One show and focus pair comes from the launch, the other from the rest of the preparation.
    EXPECT_EQ(main->calls, (std::vector<std::string>{"show", "focus", "show", "focus"}));

    auto health = logged("/health");
    auto process = logged("/process");
    ASSERT_EQ(health.size(), 1u);
    ASSERT_EQ(process.size(), 1u);
    const Json& row = process[0];
    EXPECT_EQ(row["method"], "POST");
    EXPECT_EQ(header(row, "Origin"), "tessolume://app");
    EXPECT_EQ(header(row, "Content-Type"), "application/octet-stream");
    EXPECT_EQ(header(row, "X-Tessolume-Filename"), c.sent_name);
    EXPECT_EQ(header(row, "X-Tessolume-Master"), c.master);
    // This header would appear if the line break in the third name reached the request unchanged.
    EXPECT_EQ(header(row, "X-Injected"), std::nullopt);
    EXPECT_EQ(header(row, "User-Agent"), std::nullopt);
    EXPECT_EQ(row["bodySize"], hinted.size());
    EXPECT_TRUE(decode_base64(row["bodyBase64"].get<std::string>()) == hinted);
  }
  // Each preparation launched Glyphs again (here: the last one), which only
  // brought the running editor forward.
  EXPECT_EQ(control("GET", "log")["launches"], Json::array({"Glyphs 4"}));
}

TEST_F(GlyphsPluginTest, APluginThatIsNotReadyIsProbed40Times500msApart) {
  start_double();
  struct Case {
    const char* what;
    Json setup;  // {control name, body}
  };
  // Ready means ok as a JSON true together with version 0.3.23. The fixed reply is set for 40 uses
  // so that it covers every probe. With afterProbes at 40 a forty-first probe would succeed, so
  // that case also shows that probing stops at forty.
  const Case cases[] = {
      {"another version", {"version", {{"version", "0.3.22"}}}},
      {"ok as text", {"reply", {{"path", "/health"}, {"status", 200}, {"times", 40},
                                {"json", {{"ok", "true"}, {"version", "0.3.23"}}}}}},
      {"not ready yet", {"ready", {{"afterProbes", 40}}}},
  };
  for (const Case& c : cases) {
    // Undoes the previous case's setup. The probe count below also relies on this emptying the
    // log, as no DELETE is sent between cases.
    control("POST", "reset");
    control("POST", c.setup[0].get<std::string>(), c.setup[1]);
    pauses.clear();
    auto answer = prepare("{}", "Font.glyphs");
    EXPECT_EQ(answer.error(), kGlyphsPluginUnavailable) << c.what;
    EXPECT_EQ(logged("/health").size(), 40u) << c.what;
    EXPECT_TRUE(logged("/process").empty()) << c.what;
    // The launch pause, then one pause after every probe, the fortieth included.
    ASSERT_EQ(pauses.size(), 41u) << c.what;
    EXPECT_EQ(pauses[0], 450ms);
    EXPECT_EQ(std::count(pauses.begin() + 1, pauses.end(), 500ms), 40) << c.what;
  }
  // Ready at the fourth probe: three pauses, then the request.
  control("POST", "reset");
  control("POST", "ready", {{"afterProbes", 3}});
  pauses.clear();
  auto answer = prepare("{}", "Font.glyphs");
  ASSERT_TRUE(answer) << answer.error();
  // With afterProbes at 3, probes one to three fail and each is followed by 500 ms; the fourth
  // succeeds and is followed by no pause.
  EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{450ms, 500ms, 500ms, 500ms}));
}

TEST_F(GlyphsPluginTest, FailedRepliesAnswerTheirBodyAsText) {
  start_double();
  struct Case {
    Json reply;
    std::optional<std::string> error;  // nothing: answered
    std::string answer_bytes;
  };
  // An empty body on a failure gives an error that is an empty string, not a success. The byte ff
  // is not valid UTF-8 and comes back as the replacement character EF BF BD. Status 201 counts as
  // success just like 200.
  const Case cases[] = {
      {{{"status", 500}, {"body", ""}}, std::string(), ""},
      {{{"status", 422}, {"body", "Glyphs could not open the source."}}, "Glyphs could not open the source.", ""},
      {{{"status", 500}, {"bodyBase64", encode_base64("bad \xff byte")}}, "bad \xEF\xBF\xBD byte", ""},
      {{{"status", 200}, {"body", ""}}, std::nullopt, ""},  // an empty processed text
      {{{"status", 201}, {"body", "{}"}}, std::nullopt, "{}"},
  };
  for (const Case& c : cases) {
    Json reply = c.reply;
    reply["path"] = "/process";
    control("POST", "reply", reply);
    auto answer = prepare("{\n}\n", "Font.glyphs");
    if (c.error) {
      // Checked apart from the text because the first case's error is empty, so the text alone
      // would say little.
      EXPECT_FALSE(answer) << reply;
      EXPECT_EQ(answer.error(), *c.error) << reply;
    } else {
      ASSERT_TRUE(answer) << answer.error();
      EXPECT_EQ(decode_base64(*answer), c.answer_bytes);
    }
  }
}

TEST_F(GlyphsPluginTest, WithoutThePluginTheProbesGiveUpAndNothingIsSent) {
  // Glyphs "starts" but nothing listens on the port.
  use_launcher({{"/bin/true"}});
  auto answer = prepare("{}", "Font.glyphs");
  EXPECT_EQ(answer.error(), kGlyphsPluginUnavailable);
  // One launch pause of 450 ms and forty probe pauses: a refused connection is retried just like a
  // reply that is not ready.
  EXPECT_EQ(pauses.size(), 41u);
}

TEST_F(GlyphsPluginTest, Glyphs4FailsAndGlyphs3StartsThePlugin) {
  use_launcher({{"/bin/false"}, {kLauncher, "Glyphs 3"}});
  auto answer = prepare("{}", "Font.glyphs");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(control("GET", "log")["launches"], Json::array({"Glyphs 3"}));
  // The failed first launcher and the second one are both recorded. The double's own log above
  // proves which of them started it.
  ASSERT_EQ(runner->commands.size(), 2u);
  EXPECT_EQ(runner->commands[0].program, "/bin/false");
}

TEST_F(GlyphsTest, TheBundledPluginIsSavedByteForByteOrItsAbsenceSaid) {
  auto dialogs = std::make_shared<platform::ScriptedFileDialogs>();
  box.app.provide<platform::FileDialogs>(dialogs);
  const fs::path resources = box.root / "resources";
  fs::create_directories(resources);
  box.app.paths.resources_dir = resources.string();

  // Neither a missing archive nor a folder of that name leads to a dialog, so the user is not
  // asked for a place when there is nothing to save.
  EXPECT_EQ(save_bundled_glyphs_plugin(box.app).error(), kBundledPluginMissing);
  fs::create_directories(resources / kPluginArchiveName);  // a folder is not the archive
  EXPECT_EQ(save_bundled_glyphs_plugin(box.app).error(), kBundledPluginMissing);
  EXPECT_TRUE(dialogs->shown().empty());
  fs::remove(resources / kPluginArchiveName);

  std::string archive = "PK\x03\x04";
  // The length of 12 is needed because the text starts with a NUL, which would otherwise end it at
  // once. NUL and ff show that the copy is binary.
  archive += std::string("\0\xff zip bytes", 12);
  std::ofstream(resources / kPluginArchiveName, std::ios::binary) << archive;
  const fs::path target = box.root / "Saved.zip";
  // This file has 38 bytes and the archive 16, so leftovers at the end would show if saving did
  // not truncate.
  std::ofstream(target) << "an older, longer file that is replaced";

  // Dismissing the dialog is a success that carries false; only a written file gives true.
  dialogs->answer(std::nullopt);
  auto dismissed = save_bundled_glyphs_plugin(box.app);
  ASSERT_TRUE(dismissed);
  EXPECT_FALSE(*dismissed);
  dialogs->answer(target);
  auto saved = save_bundled_glyphs_plugin(box.app);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_TRUE(*saved);
  std::ifstream in(target, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), archive);

  // The chosen folder does not exist, so the file cannot be created and the failure has its own
  // sentence.
  dialogs->answer(box.root / "missing-folder" / "x.zip");
  EXPECT_EQ(save_bundled_glyphs_plugin(box.app).error(), kPluginNotSaved);

  // The dismissed, the saved and the failed attempt must all have asked with the same request.
  for (const auto& shown : dialogs->shown()) {
    EXPECT_EQ(shown.kind, platform::ScriptedFileDialogs::Kind::save);
    EXPECT_EQ(shown.request.title, "Save Tessolume plug-in for Glyphs");
    EXPECT_EQ(shown.request.proposed_name, "Tessolume-Glyphs-Plugin.zip");
    EXPECT_EQ(shown.request.filter.label, "ZIP archive");
    EXPECT_EQ(shown.request.filter.extensions, std::vector<std::string>{"zip"});
  }
}

}  // namespace
}  // namespace tl::engine
