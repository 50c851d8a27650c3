// Preview fonts through the command table: the cache key and file names, the
// project and machine-wide caches, the preview worker and its one-shot
// fallback, every sentence of run_local_preview and read_local_preview, and
// one preview made by the real engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "engine/bytes.h"
#include "engine/command.h"
#include "engine/font_sandbox.h"
#include "engine/preview.h"
#include "engine/states.h"
#include "platform/random.h"

namespace tl::engine {
namespace {

using testing::call_command;
using testing::CommandAnswer;
using testing::FontSandbox;
using testing::Json;
namespace fs = std::filesystem;

// The explicit length keeps the zero byte inside the string from ending it: 25 characters of text,
// three escaped bytes and the literal's own closing zero make 29. A changed text needs a changed
// number.
const std::string kFont = std::string("OTTO a font for previews \x00\x01\xfe", 29);

// Without a project the key projectId is left out altogether, which is a different input from a
// projectId of null; the test of unusable project ids sets that one by hand.
Json preview_args(const std::string& kind, const std::string& selection,
                  const std::optional<std::string>& project_id = std::nullopt,
                  const std::string& font = kFont, const std::string& file_name = "My Font.glyphs") {
  Json args = {{"kind", kind}, {"base64", encode_base64(font)}, {"fileName", file_name}, {"selection", selection}};
  if (project_id) args["projectId"] = *project_id;
  return args;
}

// What fake-preview writes for one request.
std::string fake_preview_of(const std::string& operation, const std::string& selection,
                            const std::string& font = kFont) {
  // The hash ties the preview to the exact font bytes, so a font damaged between Base64 and the
  // input file would show up as a different text.
  return "preview|" + operation + "|" + sha256_hex(font) + "|" + selection;
}

// The arguments stand in another order here than in preview_cache_key, which takes the font first.
// All are strings, so a swapped pair would compile and quietly give another name.
std::string cache_name(const std::string& kind, const std::string& selection, const std::string& font = kFont) {
  return preview_cache_file_name(preview_cache_key(font, kind, selection));
}

// The answer's bytes, or a failure naming the error.
std::string preview_bytes(const CommandAnswer& answer) {
  // An EXPECT, because ASSERT macros return without a value and do not fit a function that returns
  // a string. The text returned for a failure matches no expected preview, so the caller's
  // comparison fails too.
  EXPECT_TRUE(answer.ok) << answer.error;
  if (!answer.ok || !answer.value.is_string()) return "error: " + answer.error;
  return decode_base64(answer.value.get<std::string>()).value_or("not Base64");
}

struct Logged {
  CommandAnswer answer;
  std::string log;
};

// Capturing starts just before the command and ends right after it, so the log belongs to this one
// call. GoogleTest allows one stderr capture at a time, so this cannot be called inside another.
Logged run_logged(FontSandbox& sandbox, const Json& args) {
  ::testing::internal::CaptureStderr();
  auto answer = call_command(sandbox.app(), "run_local_preview", args);
  return {answer, ::testing::internal::GetCapturedStderr()};
}

// The error code makes a folder that does not exist give an empty list instead of an exception, so
// an empty result means missing or empty. Sorting is needed because directory order is
// unspecified.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

fs::path machine_cache(FontSandbox& sandbox) {
  return fs::path(sandbox.app().paths.cache_dir) / "TurboPreviews-v1";
}

// The three parts are hashed as one run of bytes: "font", "glyphs" and "m01" give the hash of
// "fontglyphsm01", and an empty selection adds nothing. The expected hashes come from joined
// literals, so an added separator or a changed order fails here.
TEST(PreviewCacheNameTest, TheKeyCoversFontKindAndSelectionWithoutSeparators) {
  EXPECT_EQ(preview_cache_key("font", "glyphs", "m01"), sha256_hex("fontglyphsm01"));
  EXPECT_EQ(preview_cache_key("font", "ufo", ""), sha256_hex("fontufo"));
  EXPECT_NE(preview_cache_key("font", "glyphs", "m01"), preview_cache_key("font", "glyphs", "m02"));
  EXPECT_NE(preview_cache_key("font", "glyphs", ""), preview_cache_key("font", "binary", ""));
  const std::string key = preview_cache_key("font", "binary", "wght=700");
  EXPECT_EQ(preview_cache_file_name(key), key + "-project-metrics-v3.ttf");

  const std::string hex64(64, 'a');
  // The rule the table pins: exactly 64 hex digits in either case, the fixed middle part, one or
  // more version digits, then .ttf and nothing more. Version 12 passes although new files are
  // named version 3; 63 digits followed by g have the right length and fail on the letter.
  const std::pair<std::string, bool> names[] = {
      {preview_cache_file_name(key), true},
      {hex64 + "-project-metrics-v12.ttf", true},
      {std::string(32, 'A') + std::string(32, 'f') + "-project-metrics-v3.ttf", true},
      {hex64 + "-project-metrics-v.ttf", false},
      {hex64 + "-project-metrics-v3a.ttf", false},
      {std::string(63, 'a') + "-project-metrics-v3.ttf", false},
      {std::string(65, 'a') + "-project-metrics-v3.ttf", false},
      {std::string(63, 'a') + "g-project-metrics-v3.ttf", false},
      {hex64 + "-project-metrics-v3.otf", false},
      {hex64 + "-project-metrics-v3.ttf.tmp", false},
      {"." + hex64 + "-project-metrics-v3.ttf", false},
      {"", false},
  };
  for (const auto& [name, valid] : names) EXPECT_EQ(valid_preview_cache_file_name(name), valid) << name;
}

TEST(RunLocalPreviewTest, GeneratesOnceThroughTheWorkerThenAnswersFromTheCache) {
  FontSandbox sandbox;
  sandbox.install_fake_preview();
  const std::string project = platform::new_uuid_v4();

  auto first = run_logged(sandbox, preview_args("glyphs", "m01", project));
  EXPECT_EQ(preview_bytes(first.answer), fake_preview_of("preview-glyphs", "m01"));
  EXPECT_NE(first.log.find("[Tessolume Turbo Preview] generated in "), std::string::npos) << first.log;
  EXPECT_EQ(first.log.find("retrying"), std::string::npos) << first.log;

  // The worker got the engine's arguments: the sanitised input and the
  // output in one work folder, which is gone again.
  auto log = sandbox.preview_log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["mode"], "worker");
  EXPECT_EQ(log[0]["operation"], "preview-glyphs");
  ASSERT_EQ(log[0]["arguments"].size(), 3u);
  // The work folder's name is not known beforehand, so it is taken from the logged input path and
  // the output path is checked against it.
  const fs::path input = log[0]["arguments"][0].get<std::string>();
  EXPECT_EQ(input.filename(), "My_Font.glyphs");
  EXPECT_EQ(log[0]["arguments"][1], "m01");
  EXPECT_EQ(fs::path(log[0]["arguments"][2].get<std::string>()), input.parent_path() / "preview.ttf");
  EXPECT_EQ(input.parent_path().parent_path(), sandbox.box.temp_dir());
  EXPECT_TRUE(input.parent_path().filename().string().starts_with("tessolume-preview-"));
  EXPECT_TRUE(testing::work_folders(sandbox.box, "tessolume-preview-").empty());

  // Both caches hold it under the same name.
  const std::string name = cache_name("glyphs", "m01");
  const fs::path previews = sandbox.projects() / project / "Previews";
  EXPECT_EQ(names_in(previews), std::vector<std::string>{name});
  EXPECT_EQ(names_in(machine_cache(sandbox)), std::vector<std::string>{name});
  EXPECT_EQ(testing::read_file(previews / name), fake_preview_of("preview-glyphs", "m01"));
  EXPECT_EQ(testing::read_file(machine_cache(sandbox) / name), fake_preview_of("preview-glyphs", "m01"));

  // The same request again starts no engine process and asks no worker.
  const auto calls = sandbox.box.calls().size();
  auto again = run_logged(sandbox, preview_args("glyphs", "m01", project));
  EXPECT_EQ(preview_bytes(again.answer), fake_preview_of("preview-glyphs", "m01"));
  EXPECT_NE(again.log.find("[Tessolume Turbo Preview] cache hit in "), std::string::npos) << again.log;
  EXPECT_EQ(sandbox.box.calls().size(), calls);
  // The worker of the first request could serve another one without a new process, so an unchanged
  // process count is not enough; the number of logged requests has to stay at one as well.
  EXPECT_EQ(sandbox.preview_log().size(), 1u);

  // Another master is another key and another file, made by the same worker.
  auto other = run_logged(sandbox, preview_args("glyphs", "m02", project));
  EXPECT_EQ(preview_bytes(other.answer), fake_preview_of("preview-glyphs", "m02"));
  // names_in sorts, and which of the two hashes comes first cannot be seen from the selections, so
  // min and max build the expected list in the same order.
  EXPECT_EQ(names_in(previews), (std::vector<std::string>{std::min(name, cache_name("glyphs", "m02")),
                                                          std::max(name, cache_name("glyphs", "m02"))}));
  for (const auto& file : names_in(previews)) EXPECT_TRUE(valid_preview_cache_file_name(file)) << file;
  EXPECT_EQ(sandbox.box.starts("preview-server"), 1);
}

TEST(RunLocalPreviewTest, WithoutAProjectOnlyTheMachineCacheWhichAProjectThenHits) {
  FontSandbox sandbox;
  sandbox.install_fake_preview();
  // Null, plain text, a path that climbs out of the projects folder, and a UUID whose last group
  // has 11 digits instead of 12. Each is treated as no project rather than as an error, and no
  // folder is made from it.
  const Json not_projects[] = {nullptr, "not-a-uuid", "../../../escape", "123e4567-e89b-12d3-a456-42661417400"};
  EXPECT_EQ(preview_bytes(run_logged(sandbox, preview_args("binary", "wght=700")).answer),
            fake_preview_of("preview-binary", "wght=700"));
  for (const Json& project : not_projects) {
    auto args = preview_args("binary", "wght=700");
    args["projectId"] = project;
    EXPECT_EQ(preview_bytes(run_logged(sandbox, args).answer), fake_preview_of("preview-binary", "wght=700"));
  }
  // Five requests, one generation: the first call fills the machine cache and the four with
  // unusable project ids hit it.
  EXPECT_EQ(sandbox.preview_log().size(), 1u);
  EXPECT_TRUE(names_in(sandbox.projects()).empty());
  EXPECT_EQ(names_in(machine_cache(sandbox)), std::vector<std::string>{cache_name("binary", "wght=700")});

  const std::string project = platform::new_uuid_v4();
  auto hit = run_logged(sandbox, preview_args("binary", "wght=700", project));
  EXPECT_EQ(preview_bytes(hit.answer), fake_preview_of("preview-binary", "wght=700"));
  EXPECT_NE(hit.log.find("cache hit in "), std::string::npos);
  EXPECT_TRUE(names_in(sandbox.projects() / project / "Previews").empty()) << "a machine hit is not copied";
  EXPECT_EQ(sandbox.preview_log().size(), 1u);
}

TEST(RunLocalPreviewTest, EachKindGivesTheEngineItsOwnArguments) {
  FontSandbox sandbox;
  sandbox.install_fake_preview();
  struct Case {
    const char* kind;
    const char* selection;
    const char* operation;
    std::vector<int> order;  // positions of input (0), output (1) and selection (2)
  } cases[] = {
      {"glyphs", "", "preview-glyphs", {0, 2, 1}},
      {"ufo", "ignored", "preview-ufo", {0, 1}},
      {"binary", "", "preview-binary", {0, 1, 2}},
  };
  for (const auto& c : cases) {
    const auto before = sandbox.preview_log().size();
    EXPECT_EQ(preview_bytes(run_logged(sandbox, preview_args(c.kind, c.selection)).answer),
              fake_preview_of(c.operation, c.kind == std::string("ufo") ? "" : c.selection))
        << c.kind;
    auto log = sandbox.preview_log();
    ASSERT_EQ(log.size(), before + 1) << c.kind;
    const Json& request = log.back();
    EXPECT_EQ(request["operation"], c.operation);
    ASSERT_EQ(request["arguments"].size(), c.order.size()) << c.kind;
    const fs::path input = request["arguments"][0].get<std::string>();
    for (std::size_t i = 0; i < c.order.size(); ++i) {
      // For the binary row {0, 1, 2} this gives the input path, preview.ttf beside it and the
      // selection, here an empty string. The UFO row has two entries and no 2, so it never reaches
      // the third branch.
      const std::string expected = c.order[i] == 0   ? input.string()
                                   : c.order[i] == 1 ? (input.parent_path() / "preview.ttf").string()
                                                     : std::string(c.selection);
      EXPECT_EQ(request["arguments"][i], expected) << c.kind << " argument " << i;
    }
  }
  // The selection is part of a UFO's key although the engine never sees it.
  EXPECT_EQ(preview_bytes(run_logged(sandbox, preview_args("ufo", "another")).answer),
            fake_preview_of("preview-ufo", ""));
  // Three cases plus the second UFO selection: "ignored" and "another" give different keys, so the
  // same UFO preview is generated twice.
  EXPECT_EQ(sandbox.preview_log().size(), 4u);
}

// When the exchange with the worker fails, the same operation is run once in one-shot mode. If
// that fails too, its trimmed stderr becomes the error, and when nothing is left after trimming
// the worker's own error is given instead. A worker that writes no file ends in a sentence of its
// own.
TEST(RunLocalPreviewTest, AFailedExchangeFallsBackToOneRun) {
  struct Case {
    const char* name;
    Json config;
    std::optional<std::string> error;  // nothing: the fallback's preview
  } cases[] = {
      {"fallback writes", {{"worker", "error"}}, std::nullopt},
      {"fallback fails with a reason", {{"worker", "error"}, {"one_shot", {{"exit", 1}, {"stderr", " \n The engine says no.\n"}}}},
       "The engine says no."},
      {"fallback fails silently", {{"worker", "error"}, {"one_shot", {{"exit", 2}, {"stderr", " \n"}}}},
       "The fake preview worker failed."},
      {"the worker writes nothing", {{"worker", "no-file"}}, "The preview font was not created."},
  };
  for (const auto& c : cases) {
    // All cases send the same request, so in a shared sandbox the preview cached by the first case
    // would answer the rest.
    FontSandbox sandbox;
    sandbox.install_fake_preview(c.config);
    auto run = run_logged(sandbox, preview_args("glyphs", "m01"));
    if (c.error) {
      EXPECT_FALSE(run.answer.ok) << c.name;
      EXPECT_EQ(run.answer.error, *c.error) << c.name;
      EXPECT_TRUE(names_in(machine_cache(sandbox)).empty()) << c.name;
    } else {
      EXPECT_EQ(preview_bytes(run.answer), fake_preview_of("preview-glyphs", "m01")) << c.name;
      EXPECT_EQ(names_in(machine_cache(sandbox)), std::vector<std::string>{cache_name("glyphs", "m01")});
    }
    if (c.config["worker"] == "error") {
      EXPECT_NE(run.log.find("[Tessolume Turbo Preview] persistent worker unavailable (The fake preview worker "
                             "failed.); retrying once"),
                std::string::npos)
          << c.name << run.log;
      auto log = sandbox.preview_log();
      ASSERT_EQ(log.size(), 2u) << c.name;
      EXPECT_EQ(log[1]["mode"], "one-shot");
      EXPECT_EQ(log[1]["operation"], "preview-glyphs");
      // Equal arguments mean equal paths, so the retry uses the same work folder as the worker
      // did. The folder must therefore outlive the failed exchange and go only after the one-shot
      // run, whether that succeeds or not.
      EXPECT_EQ(log[1]["arguments"], log[0]["arguments"]);
    }
    EXPECT_TRUE(testing::work_folders(sandbox.box, "tessolume-preview-").empty()) << c.name;
  }
}

TEST(RunLocalPreviewTest, TheRequestsOwnSentences) {
  const std::string project = platform::new_uuid_v4();
  // Each case names what to spoil and the sentence that must come back. "QUI" is the Base64 of
  // "AB" without its closing "=", and is refused, not repaired. In the two folder cases a plain
  // file stands where a folder is needed, so creating the folder fails.
  struct Case {
    const char* name;
    std::function<void(FontSandbox&)> arrange;
    Json args;
    std::string error;
  } cases[] = {
      {"Base64 without padding", nullptr, {{"kind", "glyphs"}, {"base64", "QUI"}, {"fileName", "a"}, {"selection", ""}},
       "The local font data is invalid."},
      {"a signed-out account with a project", [](FontSandbox& s) { s.sign_out(); },
       preview_args("glyphs", "", project), "Sign in before accessing local projects."},
      {"a project folder that is a file",
       [&](FontSandbox& s) { std::ofstream(s.projects() / project) << "x"; }, preview_args("glyphs", "", project),
       "The preview cache could not be created."},
      {"a cache folder that is a file",
       [](FontSandbox& s) {
         fs::create_directories(s.app().paths.cache_dir);
         std::ofstream(fs::path(s.app().paths.cache_dir) / "TurboPreviews-v1") << "x";
       },
       preview_args("glyphs", ""), "The turbo preview cache could not be created."},
      {"an unknown kind", nullptr, preview_args("woff", ""), "Unsupported local preview format."},
      {"a broken preview slot", [](FontSandbox& s) { s.app().state<PersistentPreviewState>().lock()->poison(); },
       preview_args("ufo", ""), "The turbo preview worker is unavailable."},
      {"no engine", [](FontSandbox& s) { fs::remove(s.box.engine_path()); }, preview_args("ufo", ""),
       "The local font engine is missing: "},
  };
  for (const auto& c : cases) {
    FontSandbox sandbox;
    sandbox.install_fake_preview();
    // An empty function means there is nothing to arrange. The call has to follow
    // install_fake_preview, since one case deletes the engine file that must be in place by then.
    if (c.arrange) c.arrange(sandbox);
    auto answer = call_command(sandbox.app(), "run_local_preview", c.args);
    EXPECT_FALSE(answer.ok) << c.name;
    // A sentence ending in ": " is only a beginning; the engine's path, known only once the
    // sandbox exists, completes it.
    if (c.error.ends_with(": "))
      EXPECT_EQ(answer.error, c.error + sandbox.box.engine_path().string()) << c.name;
    else
      EXPECT_EQ(answer.error, c.error) << c.name;
    EXPECT_EQ(sandbox.box.starts("preview-server"), 0) << c.name;
    EXPECT_TRUE(testing::work_folders(sandbox.box, "tessolume-preview-").empty()) << c.name;
  }
}

TEST(RunLocalPreviewTest, AFontOneByteOverTheLimitIsRefused) {
  FontSandbox sandbox;
  sandbox.install_fake_preview();
  // Built directly instead of through the command table, in the order kind, Base64, file name,
  // selection and no project. The font is one byte over the limit once decoded; the Base64 text
  // itself is about a third longer.
  LocalPreviewRequest request{"glyphs", encode_base64(std::string(kFontSizeLimit + 1, 'x')), "a.glyphs", "", {}};
  EXPECT_EQ(run_local_preview(sandbox.app(), request).error(), "The font is too large.");
  EXPECT_TRUE(sandbox.preview_log().empty());
}

TEST(ReadLocalPreviewTest, OnlyTheProjectCacheIsRead) {
  FontSandbox sandbox;
  const std::string project = platform::new_uuid_v4();
  const fs::path previews = sandbox.projects() / project / "Previews";
  fs::create_directories(previews);
  std::ofstream(previews / cache_name("glyphs", "m01"), std::ios::binary) << "cached preview";
  // A folder under a valid cache name exists, so it is no plain miss, yet it cannot be read as a
  // file. That gives the error of the "unreadable" case instead of null.
  fs::create_directories(previews / cache_name("glyphs", "folder"));
  fs::create_directories(machine_cache(sandbox));
  std::ofstream(machine_cache(sandbox) / cache_name("glyphs", "machine")) << "machine preview";

  auto read = [&](const std::string& selection, const std::string& project_id, const std::string& base64) {
    return call_command(sandbox.app(), "read_local_preview",
                        {{"kind", "glyphs"}, {"base64", base64}, {"selection", selection}, {"projectId", project_id}});
  };
  const std::string font = encode_base64(kFont);
  // The reads run while this table is being built, so they all come before the sign_out below. The
  // two "QUI" rows show the order of the checks: a bad project id gives null before the Base64
  // matters, while a good one lets the decoding error through.
  struct Case {
    const char* name;
    CommandAnswer answer;
    Json value;
    std::string error;
  } cases[] = {
      {"cached", read("m01", project, font), encode_base64("cached preview"), ""},
      {"another selection", read("m02", project, font), nullptr, ""},
      {"only in the machine cache", read("machine", project, font), nullptr, ""},
      {"not a UUID, bad Base64", read("m01", "not-a-project", "QUI"), nullptr, ""},
      {"a UUID and bad Base64", read("m01", project, "QUI"), nullptr, "The local font data is invalid."},
      {"unreadable", read("folder", project, font), nullptr, "The saved preview could not be read."},
      {"another project", read("m01", platform::new_uuid_v4(), font), nullptr, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.answer.ok, c.error.empty()) << c.name;
    if (c.error.empty())
      EXPECT_EQ(c.answer.value, c.value) << c.name;
    else
      EXPECT_EQ(c.answer.error, c.error) << c.name;
  }
  sandbox.sign_out();
  EXPECT_EQ(read("m01", project, font).error, "Sign in before accessing local projects.");
}

TEST(RealPreviewTest, TheEngineMakesATrueTypeFontThatIsThenCached) {
  if (!testing::real_engine_ready()) GTEST_SKIP() << "the real engine is not built";
  FontSandbox sandbox;
  sandbox.box.use_real_engine();
  const std::string source = testing::read_file(testing::shared_fixture("glyphs/GlyphsUnitTestSans.glyphs"));
  ASSERT_FALSE(source.empty());
  const std::string project = platform::new_uuid_v4();
  auto made = run_logged(sandbox, preview_args("glyphs", "", project, source, "GlyphsUnitTestSans.glyphs"));
  const std::string preview = preview_bytes(made.answer);
  // The bytes 00 01 00 00 open a font file with TrueType outlines. The length 4 is needed because
  // the literal contains zero bytes, the first of which would otherwise end it at once.
  EXPECT_EQ(preview.substr(0, 4), std::string("\x00\x01\x00\x00", 4));
  EXPECT_GT(preview.size(), 1000u);
  EXPECT_NE(made.log.find("generated in "), std::string::npos) << made.log;
  EXPECT_EQ(made.log.find("retrying"), std::string::npos) << made.log;
  auto again = run_logged(sandbox, preview_args("glyphs", "", project, source, "GlyphsUnitTestSans.glyphs"));
  EXPECT_EQ(preview_bytes(again.answer), preview);
  EXPECT_NE(again.log.find("cache hit in "), std::string::npos) << again.log;
}

}  // namespace
}  // namespace tl::engine
