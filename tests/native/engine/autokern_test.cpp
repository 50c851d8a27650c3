// run_local_autokern through the command table: its sentences, the autokern
// cache, the worker exchange and the one-shot fallback, with the fake engine.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>

#include "engine/autokern.h"
#include "engine/bytes.h"
#include "engine/command.h"
#include "engine/engine_sandbox.h"
#include "engine/states.h"

namespace tl::engine {
namespace {

using testing::call_command;
using testing::CommandAnswer;
using testing::EngineSandbox;
using testing::Json;
namespace fs = std::filesystem;

const std::string kFontBytes = "OTTO fake font bytes \x01\x02\x03";
// The Base64 form of kFontBytes, written out by hand: 24 bytes give 32 characters and no padding.
// The two constants must change together, or the cached file and the key no longer match what the
// tests expect.
const std::string kFontBase64 = "T1RUTyBmYWtlIGZvbnQgYnl0ZXMgAQID";
// Initialised after kFontBytes, which it reads; within one file such constants are set up in the
// order they are declared, so this must stay below it.
const std::string kFontKey = sha256_hex(kFontBytes);
const Json kData = {{"target", 80}, {"positiveOnly", true}, {"measureOnly", false},
                    {"pairs", Json::array({{{"left", "A"}, {"right", "V"}, {"kern", 0}}})}};

// An upload carries the font itself and no key. The extension of the file name matters, as it
// becomes the extension of the cached file.
Json upload(const std::string& file_name = "Font.otf") {
  return {{"base64", kFontBase64}, {"fileName", file_name}, {"master", "m01"}, {"data", kData.dump()}};
}

// The same request with a key in place of the font, so it can succeed only when the cache already
// has that key under the extension of file_name.
Json by_key(const std::string& key, const std::string& file_name = "Font.otf") {
  return {{"fontKey", key}, {"fileName", file_name}, {"master", "m01"}, {"data", kData.dump()}};
}

// The answer text parsed, with its member names in the order the text has them.
Json parsed(const CommandAnswer& answer, std::vector<std::string>* order = nullptr) {
  EXPECT_TRUE(answer.ok) << answer.error;
  EXPECT_TRUE(answer.value.is_string());
  if (!answer.ok || !answer.value.is_string()) return nullptr;
  // The text is parsed a second time as ordered_json, which keeps members in the order they were
  // written; that order is what the callers of this branch want to check.
  if (order) {
    nlohmann::ordered_json ordered = nlohmann::ordered_json::parse(answer.value.get<std::string>());
    for (auto& [name, value] : ordered.items()) order->push_back(name);
  }
  return Json::parse(answer.value.get<std::string>());
}

Json run(EngineSandbox& box, const Json& args) { return parsed(call_command(box.app, "run_local_autokern", args)); }

// Expects the command to fail and gives its sentence. If it succeeds instead, the answer is
// printed with the failure.
std::string error_of(EngineSandbox& box, const Json& args) {
  auto answer = call_command(box.app, "run_local_autokern", args);
  EXPECT_FALSE(answer.ok) << answer.value.dump();
  return answer.error;
}

// Requests the command must turn down by itself, each with its exact sentence. The first case has
// a well-formed key without a file, yet the complaint is about the pair data, so the data is
// judged before the cache. "QR==" decodes to one byte, 0x41, but leaves the bits 0001 over where
// strict Base64 wants zeros. The name with a NUL is built with an explicit length, as the
// constructor would otherwise stop at it.
TEST(RunLocalAutokernTest, TheRequestsOwnSentences) {
  struct Case {
    const char* name;
    Json args;
    std::string error;
  } cases[] = {
      {"pair data that is not JSON", {{"fontKey", kFontKey}, {"fileName", "a.otf"}, {"master", ""}, {"data", "{pairs"}},
       "The Autokern pair data is invalid."},
      {"no font and no key", {{"fileName", "a.otf"}, {"master", ""}, {"data", "{}"}},
       "TL_AUTOKERN_CACHE_MISS: The cached local font identifier is invalid."},
      {"an empty font and a null key", {{"base64", ""}, {"fontKey", nullptr}, {"fileName", "a.otf"}, {"master", ""}, {"data", "{}"}},
       "TL_AUTOKERN_CACHE_MISS: The cached local font identifier is invalid."},
      {"a 63-character key", by_key(kFontKey.substr(1)),
       "TL_AUTOKERN_CACHE_MISS: The cached local font identifier is invalid."},
      {"a key that is not hexadecimal", by_key(kFontKey.substr(1) + "g"),
       "TL_AUTOKERN_CACHE_MISS: The cached local font identifier is invalid."},
      {"a well-formed key without its file", by_key(kFontKey),
       "TL_AUTOKERN_CACHE_MISS: The cached local font is no longer available."},
      {"Base64 without its padding", {{"base64", "QUI"}, {"fileName", "a.otf"}, {"master", ""}, {"data", "{}"}},
       "The local font data is invalid."},
      {"Base64 with a stray character", {{"base64", "QU*D"}, {"fileName", "a.otf"}, {"master", ""}, {"data", "{}"}},
       "The local font data is invalid."},
      {"a missing file name", {{"fontKey", kFontKey}, {"master", ""}, {"data", "{}"}},
       "invalid args `fileName` for command `run_local_autokern`: command run_local_autokern missing required key fileName"},
      {"a master that is not text", {{"fontKey", kFontKey}, {"fileName", "a"}, {"master", 1}, {"data", "{}"}},
       "invalid args `master` for command `run_local_autokern`: invalid type: integer `1`, expected a string"},
      {"pair data nested 513 levels",
       {{"base64", kFontBase64}, {"fileName", "a.otf"}, {"master", ""},
        {"data", std::string(513, '[') + std::string(513, ']')}},
       "The Autokern pair data is invalid."},
      {"pair data nested 100,000 levels",
       {{"base64", kFontBase64}, {"fileName", "a.otf"}, {"master", ""},
        {"data", R"({"pairs":)" + std::string(100000, '[') + std::string(100000, ']') + "}"}},
       "The Autokern pair data is invalid."},
      {"10 MB of pair data that is not JSON",
       {{"base64", kFontBase64}, {"fileName", "a.otf"}, {"master", ""}, {"data", std::string(10 << 20, '{')}},
       "The Autokern pair data is invalid."},
      {"Base64 with a byte outside the alphabet", {{"base64", "😀"}, {"fileName", "a.otf"}, {"master", ""}, {"data", "{}"}},
       "The local font data is invalid."},
      {"Base64 with bits past its last byte", {{"base64", "QR=="}, {"fileName", "a.otf"}, {"master", ""}, {"data", "{}"}},
       "The local font data is invalid."},
      {"a file name holding NUL", {{"fontKey", kFontKey}, {"fileName", std::string("a\0.otf", 6)}, {"master", ""}, {"data", "{}"}},
       "invalid args `fileName` for command `run_local_autokern`: invalid value: string \"a\\u0000.otf\", "
       "expected a string without NUL characters"},
  };
  for (const auto& c : cases) {
    // A new sandbox for each case keeps a cached font or a running worker from one case out of the
    // next.
    EngineSandbox box;
    box.install_fake({{"autokern-server", Json::object()}});
    EXPECT_EQ(error_of(box, c.args), c.error) << c.name;
    // The fake worker is ready to answer, so a count of zero means the request was refused before
    // any process was started.
    EXPECT_EQ(box.starts("autokern-server"), 0) << c.name << ": nothing reaches the engine";
  }
}

TEST(RunLocalAutokernTest, AnswersNestedTooDeepAreNoAnswers) {
  // A worker line nested 200,000 levels is skipped like any other stray
  // line, and so is an answer whose result nests past the limit (here the
  // worker then ends, and the fallback's deep output is no result either).
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  EngineSandbox box;
  box.install_fake({{"autokern-server",
                     {{"script", Json::array({{{"stdout_before", Json::array({deep})}, {"answer", "echo"}},
                                              {{"raw", R"({"id":"$id","ok":true,"result":{"pairs":)" +
                                                           std::string(600, '[') + std::string(600, ']') + "}}"},
                                               {"then", "exit"}}})}}},
                    {"autokern", {{"stdout", "{\"pairs\":" + deep + "}"}}}});
  // The deep line comes before a proper echo answer in the same exchange, so a "started" answer
  // shows the reader went on to the next line instead of giving up.
  Json first = run(box, upload());
  EXPECT_EQ(first["localRuntime"]["worker"], "started");
  EXPECT_EQ(error_of(box, upload()), "Local Autokern returned invalid data.");
}

TEST(RunLocalAutokernTest, TheCacheIsKeptUnderItsLimitOldestFirst) {
  EngineSandbox box;
  box.install_fake({{"autokern-server", Json::object()}});
  fs::create_directories(box.cache_dir());
  const auto now = fs::file_time_type::clock::now();
  // Three fonts of 100 MiB written an hour, two hours and three hours ago.
  for (int age : {3, 2, 1}) {
    // The age digit repeated 64 times makes a name shaped like a key: the three-hour-old file is
    // "333...3.otf".
    const fs::path file = box.cache_dir() / (std::string(64, static_cast<char>('0' + age)) + ".otf");
    { std::ofstream(file) << "x"; }
    // Growing the file by resizing gives it its 100 MiB length without writing that much data.
    fs::resize_file(file, 100ull << 20);
    // This has to follow the resize, which would itself set the modification time to the present.
    fs::last_write_time(file, now - std::chrono::hours(age));
  }
  // The upload adds 24 bytes to 300 MiB and sets off the trimming. Removing the three-hour-old
  // file brings the total to 200 MiB and 24 bytes, which is under the limit, so the two younger
  // files stay.
  Json answer = run(box, upload());
  EXPECT_EQ(answer["fontId"], kFontKey);
  std::set<std::string> left;
  std::uintmax_t total = 0;
  for (const auto& entry : fs::directory_iterator(box.cache_dir())) {
    left.insert(entry.path().filename().string());
    total += entry.file_size();
  }
  EXPECT_EQ(left, (std::set<std::string>{std::string(64, '1') + ".otf", std::string(64, '2') + ".otf",
                                         kFontKey + ".otf"}));
  EXPECT_LE(total, kAutokernCacheLimit);
  // The font of the request is kept even when it is the oldest.
  EXPECT_EQ(trim_autokern_cache(box.app, 1, box.cache_dir() / (kFontKey + ".otf")), 2u);
  EXPECT_TRUE(fs::exists(box.cache_dir() / (kFontKey + ".otf")));
}

TEST(RunLocalAutokernTest, AFontOneByteOverTheLimitIsRefused) {
  EngineSandbox box;
  // One byte past the limit, so the check is tested at its edge.
  const std::string too_large(kFontSizeLimit + 1, '\0');
  std::string base64;
  {
    // Standard Base64 of zero bytes: "AAAA" per three bytes, padded.
    const std::size_t full = too_large.size() / 3, rest = too_large.size() % 3;
    // Written out directly because the input is all zeros. For 4 bytes, full is 1 and rest is 1,
    // which gives "AAAA" and "AA==". The padding must be right, or the request would fail as
    // invalid Base64 before its size counted.
    base64.assign(full * 4, 'A');
    if (rest == 1) base64 += "AA==";
    if (rest == 2) base64 += "AAA=";
  }
  EXPECT_EQ(error_of(box, {{"base64", base64}, {"fileName", "big.ttf"}, {"master", ""}, {"data", "{}"}}),
            "The font is too large for local Autokern.");
  // is_empty throws for a path that does not exist, so this also relies on the cache folder having
  // been made by the time the font is refused.
  EXPECT_TRUE(fs::is_empty(box.cache_dir())) << "nothing was cached";
}

TEST(RunLocalAutokernTest, TheCacheFolderMustBeUsable) {
  {
    EngineSandbox box;  // something else where the cache folder belongs
    fs::create_directories(box.temp_dir());
    // A plain file now holds the folder's name, so the folder cannot be created. Its parent has to
    // exist first, or this write would quietly fail.
    std::ofstream(box.cache_dir()) << "not a folder";
    EXPECT_EQ(error_of(box, upload()), "Could not create the local Autokern cache.");
  }
  // Giving a folder to another user takes root, so this half runs only there.
  if (::getuid() == 0) {
    EngineSandbox box;  // a private temporary folder that belongs to someone else
    fs::create_directories(box.temp_dir());
    ASSERT_EQ(::chown(box.temp_dir().c_str(), 65534, 65534), 0);
    EXPECT_EQ(error_of(box, upload()), "Could not create the local Autokern cache.");
  }
}

// Marks a folder immutable (or not again), so that even root cannot create
// files in it; false where the file system does not allow it.
bool set_immutable(const fs::path& folder, bool on) {
  // The flags are read and set through an open descriptor; O_DIRECTORY makes the open fail for
  // anything but a folder.
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  // Only the one bit changes and the folder's other flags are written back as they were read.
  flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
  // When reading the flags failed, the short circuit skips the write, so flags that were never
  // read are not stored.
  done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return done;
}

// Root ignores ordinary permission bits, so a read-only folder would not stop the write when the
// tests run as root; the immutable flag does.
TEST(RunLocalAutokernTest, AFontThatCannotBeCachedIsNotSentOn) {
  EngineSandbox box;
  box.install_fake({{"autokern-server", Json::object()}});
  // The folder is made beforehand so that the step that fails is writing the font, not creating
  // the cache.
  fs::create_directories(box.cache_dir());
  if (!set_immutable(box.cache_dir(), true)) GTEST_SKIP() << "no immutable folders here";
  const std::string error = error_of(box, upload());
  // The flag comes off before the checks, because an immutable folder and what is in it cannot be
  // deleted.
  set_immutable(box.cache_dir(), false);
  EXPECT_EQ(error, "Could not cache the local font.");
  EXPECT_TRUE(fs::is_empty(box.cache_dir()));
  EXPECT_EQ(box.starts("autokern-server"), 0);
}

// Follows one font through three requests: a first upload, the same bytes under another name, and
// the key alone. All three must use one cached file and, after the first, the same worker.
TEST(RunLocalAutokernTest, AnUploadIsCachedOnceAndNamedByItsKey) {
  EngineSandbox box;
  box.install_fake({{"autokern-server", Json::object()}});
  std::vector<std::string> order;
  Json first = parsed(call_command(box.app, "run_local_autokern", upload("My Font.otf")), &order);
  ASSERT_TRUE(first.is_object());
  // The cached name is the key plus the extension of the uploaded name; "My Font" itself does not
  // appear in it.
  const fs::path cached = box.cache_dir() / (kFontKey + ".otf");
  EXPECT_EQ(testing::read_file(cached), kFontBytes);
  EXPECT_EQ(first["fontId"], kFontKey);
  EXPECT_TRUE(first["localRuntime"]["elapsedMs"].is_number_integer());
  EXPECT_EQ(first["localRuntime"]["source"], "uploaded");
  EXPECT_EQ(first["localRuntime"]["worker"], "started");
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << "members in ascending order";

  // What the worker was sent: the request line of the exchange.
  const Json request = first["echo"];
  // The command received this data as text, but the worker gets it as an object inside the
  // request.
  EXPECT_EQ(request["data"], kData) << "the pair data reaches the engine unchanged";
  EXPECT_EQ(request["fontKey"], kFontKey);
  EXPECT_EQ(request["master"], "m01");
  EXPECT_EQ(request["source"], cached.string());
  EXPECT_EQ(request["id"].get<std::string>().size(), 36u);
  const std::string line = box.events().at(0)["line"];
  // Compares the raw line, not just its parsed content: compact JSON, members in ascending order,
  // and one newline that ends the request. The id differs from run to run, so it is taken from the
  // echo.
  EXPECT_EQ(line, Json({{"data", kData}, {"fontKey", kFontKey}, {"id", request["id"]}, {"master", "m01"},
                        {"source", cached.string()}})
                          .dump() +
                      "\n");

  struct stat before {};
  ::stat(cached.c_str(), &before);
  // The new name has the same extension and the bytes are the same, so it leads to the file that
  // is already cached.
  Json second = run(box, upload("Other Name.otf"));
  struct stat after {};
  ::stat(cached.c_str(), &after);
  EXPECT_EQ(second["localRuntime"]["source"], "uploaded");
  EXPECT_EQ(second["localRuntime"]["worker"], "reused");
  // An unchanged inode rules out a new file moved over the old one; the modification time checked
  // next covers a rewrite in place.
  EXPECT_EQ(before.st_ino, after.st_ino) << "the cached font is not written again";
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);

  Json by_key_answer = run(box, by_key(kFontKey));
  EXPECT_EQ(by_key_answer["localRuntime"]["source"], "cache-id");
  EXPECT_EQ(by_key_answer["fontId"], kFontKey);
  EXPECT_EQ(by_key_answer["echo"]["source"], cached.string());

  // No temporary file of the write is left in the cache.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(box.cache_dir())) names.push_back(entry.path().filename());
  // Only the finished file may remain, so a leftover from writing it would make this list longer.
  EXPECT_EQ(names, std::vector<std::string>{kFontKey + ".otf"});
}

TEST(RunLocalAutokernTest, TheExtensionComesFromTheSanitizedName) {
  struct Case {
    const char* file_name;
    const char* extension;
  } cases[] = {
      {"Font.ufo.zip", "zip"}, {"Font", "font"},         {".glyphs", "font"},
      {"Ça va.GLYPHS", "GLYPHS"}, {"font.ot f", "ot_f"}, {"dir/name.ttf", "ttf"},
  };
  // Only the part after the last dot counts: "Font.ufo.zip" gives "zip". A name without a dot, or
  // with only a leading one, gives "font". Letter case is kept, and the space in "ot f" becomes an
  // underscore.
  for (const auto& c : cases) EXPECT_EQ(autokern_cache_extension(c.file_name), c.extension) << c.file_name;

  EngineSandbox box;
  box.install_fake({{"autokern-server", Json::object()}});
  Json answer = run(box, upload("Family Name.ufo.zip"));
  EXPECT_EQ(answer["echo"]["source"], (box.cache_dir() / (kFontKey + ".zip")).string());
  // The same key under another extension is another file.
  EXPECT_EQ(error_of(box, by_key(kFontKey, "Family.glyphs")),
            "TL_AUTOKERN_CACHE_MISS: The cached local font is no longer available.");
}

// Upper-case hexadecimal passes as a key and is used as given, never folded to lower case. The two
// spellings name two different files, so the lower-case key misses.
TEST(RunLocalAutokernTest, AnUpperCaseKeyNamesItsOwnFile) {
  EngineSandbox box;
  box.install_fake({{"autokern-server", Json::object()}});
  std::string upper = kFontKey;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  fs::create_directories(box.cache_dir());
  // The stream is a temporary, so the file is written and closed by the end of this statement,
  // before the command looks for it.
  std::ofstream(box.cache_dir() / (upper + ".glyphs")) << "font";
  Json answer = run(box, by_key(upper, "a.glyphs"));
  EXPECT_EQ(answer["fontId"], upper);
  EXPECT_EQ(answer["echo"]["fontKey"], upper);
  EXPECT_EQ(error_of(box, by_key(kFontKey, "a.glyphs")),
            "TL_AUTOKERN_CACHE_MISS: The cached local font is no longer available.");
}

TEST(RunLocalAutokernTest, AWorkerErrorFallsBackAndTheNextRequestStartsAWorker) {
  EngineSandbox box;
  // The worker's only scripted reply is an error, which forces the fallback; the one-shot run then
  // echoes the arguments and data it was given.
  box.install_fake({{"autokern-server",
                     {{"script", Json::array({{{"answer", {{"id", "$id"}, {"error", "The worker broke."}}}}})}}},
                    {"autokern", {{"echo", true}}}});
  ::testing::internal::CaptureStderr();
  Json fallback = run(box, upload());
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(log, "[Tessolume Autokern] persistent worker failed; using fallback: The worker broke.\n");
  EXPECT_EQ(fallback["localRuntime"]["worker"], "fallback");
  EXPECT_EQ(fallback["localRuntime"]["source"], "uploaded");
  EXPECT_EQ(fallback["fontId"], kFontKey);
  EXPECT_EQ(fallback["fallback"], true);
  // autokern <font> <master> <request file>, the file holding the pair data.
  const Json argv = fallback["argv"];
  ASSERT_EQ(argv.size(), 4u);
  EXPECT_EQ(argv[0], "autokern");
  EXPECT_EQ(argv[1], (box.cache_dir() / (kFontKey + ".otf")).string());
  EXPECT_EQ(argv[2], "m01");
  const fs::path request_file = argv[3].get<std::string>();
  EXPECT_EQ(request_file.parent_path(), box.cache_dir());
  EXPECT_EQ(request_file.filename().string().substr(0, 8), "request-");
  EXPECT_EQ(request_file.extension(), ".json");
  EXPECT_EQ(fallback["data"], kData.dump());
  // The request file existed while the one-shot run read it, since its content came back in the
  // echo, and is gone once the command answers.
  EXPECT_FALSE(fs::exists(request_file)) << "the request file is removed";

  // The master, text of the page's, reaches the engine on standard input,
  // whatever its length.
  const Json command_line = box.calls().back()["command_line"];
  // The echoed argv is what the engine ended up with, while this is how the process was really
  // started. "--stdin" in third place shows that the arguments travelled by standard input.
  EXPECT_EQ(command_line[2], "--stdin");

  box.set_scenario({{"autokern-server", Json::object()}});
  Json next = run(box, by_key(kFontKey));
  EXPECT_EQ(next["localRuntime"]["worker"], "started");
  // Two starts in total: the worker that failed and the one that took its place.
  EXPECT_EQ(box.starts("autokern-server"), 2);

  // A 10 MB master as well.
  box.set_scenario({{"autokern-server", {{"script", Json::array({{{"answer", {{"id", "$id"}, {"error", "No."}}}}})}}},
                    {"autokern", {{"echo", true}}}});
  {
    // The healthy worker from the step above still sits in the slot and would serve the request.
    // Emptying the slot makes the next request start one under the new scenario. The braces
    // matter: the lock has to be released before the command runs, as the command needs it too.
    auto slot = box.app.state<PersistentAutokernState>().lock();
    ASSERT_TRUE(slot);
    (**slot).reset();
  }
  Json long_master = upload();
  // 10 << 20 is 10,485,760 characters, far more than Linux accepts as a single command-line
  // argument, so this master could not be passed that way.
  long_master["master"] = std::string(10 << 20, 'm');
  ::testing::internal::CaptureStderr();
  Json fallback_again = run(box, long_master);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(fallback_again["argv"][2].get<std::string>().size(), std::size_t(10) << 20);
  EXPECT_EQ(box.calls().back()["command_line"][2], "--stdin");
}

// The first request succeeds and its worker then ends, which nobody notices at that point. The
// second finds the stopped worker in the slot, logs it and answers through the fallback. The third
// shows that the dead worker was cleared away and a new one started.
TEST(RunLocalAutokernTest, AWorkerThatExitsAfterAnAnswerIsFoundOutByTheNextRequest) {
  EngineSandbox box;
  box.install_fake({{"autokern-server", {{"script", Json::array({{{"answer", "echo"}, {"then", "exit"}}})}}},
                    {"autokern", {{"echo", true}}}});
  EXPECT_EQ(run(box, upload())["localRuntime"]["worker"], "started");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run(box, by_key(kFontKey))["localRuntime"]["worker"], "fallback");
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("The local Autokern worker stopped"), std::string::npos);
  EXPECT_EQ(run(box, by_key(kFontKey))["localRuntime"]["worker"], "started");
}

TEST(RunLocalAutokernTest, WhatTheFallbackAnswers) {
  // The worker fails in every case, so each outcome in the table comes from the one-shot run.
  const Json worker_fails = {{"script", Json::array({{{"answer", {{"id", "$id"}, {"error", "x"}}}}})}};
  struct Case {
    const char* name;
    Json one_shot;
    bool ok;
    std::string expected;  // the error, or the answer's text
  } cases[] = {
      {"its standard error", {{"stderr", "\n  The master m01 is unknown.\n"}, {"exit", 1}}, false,
       "The master m01 is unknown."},
      {"no standard error", {{"exit", 1}}, false, "Local Autokern failed."},
      {"killed with a result printed", {{"stdout", "{\"pairs\":[]}"}, {"signal", "KILL"}}, false,
       "Local Autokern failed."},
      {"output that is not JSON", {{"stdout", "pairs: none"}}, false, "Local Autokern returned invalid data."},
      {"a result that is a list", {{"stdout", "[1]"}}, false, "Local Autokern returned invalid data."},
      {"a null result", {{"stdout", "null\n"}}, true, "fontId,localRuntime"},
      {"an object result", {{"stdout", "{\"target\":80,\"pairs\":[],\"measureOnly\":true}"}}, true,
       "fontId,localRuntime,measureOnly,pairs,target"},
  };
  // The exit status outranks the output: the killed run printed a valid result and still counts as
  // failed. For a failed run its standard error, trimmed of surrounding whitespace, becomes the
  // sentence, with a general one when it is empty. A null result is accepted and becomes an object
  // holding only the added members.
  for (const auto& c : cases) {
    EngineSandbox box;
    box.install_fake({{"autokern-server", worker_fails}, {"autokern", c.one_shot}});
    ::testing::internal::CaptureStderr();
    auto answer = call_command(box.app, "run_local_autokern", upload());
    ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(answer.ok, c.ok) << c.name << ": " << answer.error;
    if (!c.ok) {
      EXPECT_EQ(answer.error, c.expected) << c.name;
      continue;
    }
    std::vector<std::string> order;
    Json value = parsed(answer, &order);
    std::string names;
    // Joins the member names in text order, such as "fontId,localRuntime", so one string checks
    // both which members there are and how they are sorted.
    for (const auto& n : order) names += (names.empty() ? "" : ",") + n;
    EXPECT_EQ(names, c.expected) << c.name;
    EXPECT_EQ(value["localRuntime"]["worker"], "fallback") << c.name;
  }
}

// The exchange itself succeeds here and only the shape of the result varies. A number cannot take
// fontId and localRuntime and is an error, while an answer with no result at all still becomes an
// object.
TEST(RunLocalAutokernTest, ResultsThatCannotTakeTheAddedMembers) {
  struct Case {
    const char* name;
    Json answer;
    std::string outcome;  // the error, or "ok"
  } cases[] = {
      {"a result that is a number", {{"id", "$id"}, {"ok", true}, {"result", 3}}, "Local Autokern returned invalid data."},
      {"no result", {{"id", "$id"}, {"ok", true}}, "ok"},
  };
  for (const auto& c : cases) {
    EngineSandbox box;
    box.install_fake({{"autokern-server", {{"script", Json::array({{{"answer", c.answer}}})}}}});
    auto answer = call_command(box.app, "run_local_autokern", upload());
    EXPECT_EQ(answer.ok ? "ok" : answer.error, c.outcome) << c.name;
    // The one-shot run is for a failed exchange; a worker that answered with an unusable result
    // must not cause a second attempt.
    EXPECT_EQ(box.starts("autokern"), 0) << c.name << ": no fallback after a successful exchange";
  }
}

// Two failures that are reported as they are, without trying the one-shot run: an engine that does
// not exist, and a worker slot that can no longer be locked normally.
TEST(RunLocalAutokernTest, NoFallbackWhenTheSlotCannotServe) {
  {
    EngineSandbox box;  // no engine at all
    EXPECT_EQ(error_of(box, upload()), "The local font engine is missing: " + box.engine_path().string());
  }
  {
    EngineSandbox box;
    box.install_fake({{"autokern-server", Json::object()}, {"autokern", {{"echo", true}}}});
    // Poisons the shared slot directly, which stands for an earlier holder having failed while it
    // held the lock. Both engine roles are scripted to work, so the error comes from the slot
    // alone.
    box.app.state<PersistentAutokernState>().lock()->poison();
    EXPECT_EQ(error_of(box, upload()), "The local Autokern worker is unavailable.");
    EXPECT_EQ(box.starts("autokern"), 0);
  }
}

}  // namespace
}  // namespace tl::engine
