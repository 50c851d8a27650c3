// run_local_autokern against the real engine on real fonts.
#include <gtest/gtest.h>
#include <sodium.h>

#include <chrono>
#include <cstdio>

#include "engine/bytes.h"
#include "engine/engine_sandbox.h"
#include "engine/states.h"

namespace tl::engine {
namespace {

using testing::call_command;
using testing::EngineSandbox;
using testing::Json;
namespace fs = std::filesystem;

const fs::path kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The length sodium reports includes the terminating NUL: three bytes need 5, of which 4 are kept
// after the resize.
std::string base64_of(const std::string& bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// Each pair starts at kern 0, so a kern in the answer comes from the engine and not from the
// input.
Json pairs_of(const std::vector<std::pair<std::string, std::string>>& names) {
  Json pairs = Json::array();
  for (const auto& [left, right] : names) pairs.push_back({{"left", left}, {"right", right}, {"kern", 0}});
  return pairs;
}

// Builds the pair data as an object; callers dump it, because the command takes its data argument
// as JSON text.
Json data_for(const Json& pairs, bool measure_only = false, double target = 80) {
  return {{"target", target}, {"positiveOnly", false}, {"measureOnly", measure_only}, {"pairs", pairs}};
}

// The command answers with a string that itself holds JSON, hence the second parse. A failed
// command is reported here without ending the test and gives null, so callers assert is_object
// before they go deeper.
Json answer_of(EngineSandbox& box, const Json& args) {
  auto answer = call_command(box.app, "run_local_autokern", args);
  EXPECT_TRUE(answer.ok) << answer.error;
  if (!answer.ok) return nullptr;
  return Json::parse(answer.value.get<std::string>());
}

class RealAutokernTest : public ::testing::Test {
 protected:
  // A skip raised in SetUp keeps the test body from running, so machines without the built engine
  // report a skip and not a failure.
  void SetUp() override {
    if (!testing::real_autokern_ready()) GTEST_SKIP() << "the engine's Autokern is not built";
  }
};

// Uploads a font once, then names it only by the key from the first answer. The second and third
// requests carry no font bytes, so they can succeed only if the cache kept the file and the file
// name again gives the same extension.
TEST_F(RealAutokernTest, AGlyphsSourceUploadedThenNamedByItsKey) {
  EngineSandbox box;
  box.use_real_engine();
  const std::string source = testing::read_file(testing::shared_fixture("glyphs/Karla-Roman.glyphs"));
  ASSERT_FALSE(source.empty());
  const Json pairs = pairs_of({{"A", "V"}, {"T", "o"}, {"H", "H"}, {"n", "o"}});
  Json first = answer_of(box, {{"base64", base64_of(source)}, {"fileName", "Karla-Roman.glyphs"}, {"master", ""},
                               {"data", data_for(pairs).dump()}, {"projectId", "ignored"}});
  ASSERT_TRUE(first.is_object());
  // The identifier is the hash of the decoded font bytes, not of the Base64 text that was sent.
  EXPECT_EQ(first["fontId"], sha256_hex(source));
  EXPECT_EQ(first["localRuntime"]["source"], "uploaded");
  EXPECT_EQ(first["localRuntime"]["worker"], "started");
  EXPECT_EQ(first["target"], 80);
  EXPECT_EQ(first["measureOnly"], false);
  // Pairs must come back in the order they were sent, since they are compared by index.
  ASSERT_EQ(first["pairs"].size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(first["pairs"][i]["left"], pairs[i]["left"]);
    EXPECT_EQ(first["pairs"][i]["right"], pairs[i]["right"]);
    EXPECT_TRUE(first["pairs"][i]["kern"].is_number());
    EXPECT_TRUE(first["pairs"][i]["margin"].is_number());
  }
  // The designer's own spacing serves H/H; A/V and T/o get tighter.
  EXPECT_LT(first["pairs"][0]["kern"].get<double>(), 0);
  EXPECT_LT(first["pairs"][1]["kern"].get<double>(), 0);

  Json again = answer_of(box, {{"fontKey", first["fontId"]}, {"fileName", "Karla-Roman.glyphs"}, {"master", ""},
                               {"data", data_for(pairs).dump()}});
  EXPECT_EQ(again["localRuntime"]["source"], "cache-id");
  EXPECT_EQ(again["localRuntime"]["worker"], "reused");
  // The reused worker must give exactly the numbers it gave when it first loaded the font.
  EXPECT_EQ(again["pairs"], first["pairs"]);

  // measureOnly reaches the engine: H/H at kern 0 answers its white area.
  Json measured = answer_of(box, {{"fontKey", first["fontId"]}, {"fileName", "Karla-Roman.glyphs"}, {"master", ""},
                                  {"data", data_for(pairs_of({{"H", "H"}}), true, 0).dump()}});
  EXPECT_EQ(measured["measureOnly"], true);
  ASSERT_EQ(measured["pairs"].size(), 1u);
  EXPECT_EQ(measured["pairs"][0]["kern"], 0);
  EXPECT_GT(measured["pairs"][0]["margin"].get<double>(), 0);
}

TEST_F(RealAutokernTest, AWorkerErrorFallsBackToAOneShotRunThenANewWorkerServes) {
  // The fake stands in front of the real engine: its first worker fails its
  // request, every later start is the real engine itself.
  EngineSandbox box;
  // The same real binary backs both roles, so the answers of the one-shot run and of the later
  // worker can be compared for equality.
  const std::string real = testing::real_engine_path().string();
  box.install_fake({{"autokern-server", {{"exec", real}, {"exec_after_failures", 1}}}, {"autokern", {{"exec", real}}}});
  const std::string font = testing::read_file(kDejaVu);
  ASSERT_FALSE(font.empty());
  const Json data = data_for(pairs_of({{"A", "V"}, {"L", "T"}, {"o", "o"}}));
  ::testing::internal::CaptureStderr();
  Json fallback = answer_of(box, {{"base64", base64_of(font)}, {"fileName", "DejaVuSans.ttf"}, {"master", ""},
                                  {"data", data.dump()}});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[Tessolume Autokern] persistent worker failed; using fallback: The scripted worker failed.\n");
  EXPECT_EQ(fallback["localRuntime"]["worker"], "fallback");
  ASSERT_EQ(fallback["pairs"].size(), 3u);

  // The fallback's fontId works as a key because the upload was cached before the worker was
  // asked, so the worker's failure does not lose the font.
  Json next = answer_of(box, {{"fontKey", fallback["fontId"]}, {"fileName", "DejaVuSans.ttf"}, {"master", ""},
                              {"data", data.dump()}});
  // "started" and not "reused" shows that the failed worker was dropped instead of being kept for
  // the next request.
  EXPECT_EQ(next["localRuntime"]["worker"], "started");
  EXPECT_EQ(next["pairs"], fallback["pairs"]) << "the worker and the one-shot run agree";
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(box.cache_dir())) names.push_back(entry.path().filename());
  // Comparing the whole listing proves two things at once: the font is there under its key, and
  // nothing else is.
  EXPECT_EQ(names, std::vector<std::string>{fallback["fontId"].get<std::string>() + ".ttf"})
      << "the fallback's request file is gone";
}

// Times a large batch on a worker that already holds the font, and checks that the answer is
// complete.
TEST_F(RealAutokernTest, AFiveThousandPairBatchFromTheWarmWorker) {
  EngineSandbox box;
  box.use_real_engine();
  std::vector<std::string> glyphs;
  for (char c = 'A'; c <= 'Z'; ++c) glyphs.emplace_back(1, c);
  for (char c = 'a'; c <= 'z'; ++c) glyphs.emplace_back(1, c);
  for (const char* name : {"zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "period",
                           "comma", "hyphen", "colon", "semicolon", "quotesingle", "quotedbl", "parenleft",
                           "parenright", "exclam", "question"})
    glyphs.emplace_back(name);
  // There are 52 letters and 21 named glyphs, 73 in all, so the full grid has 5,329 pairs and the
  // cap cuts it at 5,000. Letters come first as left glyphs, so their 52 × 52 = 2,704 pairs are
  // all inside the cut.
  std::vector<std::pair<std::string, std::string>> names;
  for (const auto& left : glyphs)
    for (const auto& right : glyphs)
      if (names.size() < 5000) names.emplace_back(left, right);
  ASSERT_EQ(names.size(), 5000u);
  const std::string data = data_for(pairs_of(names)).dump();
  const std::string font = testing::read_file(kDejaVu);

  // The first batch uploads the font and has the worker parse it.
  Json first = answer_of(box, {{"base64", base64_of(font)}, {"fileName", "DejaVuSans.ttf"}, {"master", ""},
                               {"data", data}});
  ASSERT_TRUE(first.is_object());
  // The clock starts after the first batch, so uploading and parsing the font are not counted.
  // Wall time does include building the command's arguments and parsing its answer.
  const auto start = std::chrono::steady_clock::now();
  Json warm = answer_of(box, {{"fontKey", first["fontId"]}, {"fileName", "DejaVuSans.ttf"}, {"master", ""},
                              {"data", data}});
  const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  ASSERT_TRUE(warm.is_object());
  EXPECT_EQ(warm["localRuntime"]["worker"], "reused");
  ASSERT_EQ(warm["pairs"].size(), 5000u);
  // Only pairs of two single-letter names must have a margin; pairs with a figure or punctuation
  // may answer null without failing the test.
  std::size_t unmeasured_letters = 0;
  for (const auto& pair : warm["pairs"]) {
    const bool letters = pair["left"].get<std::string>().size() == 1 && pair["right"].get<std::string>().size() == 1;
    unmeasured_letters += letters && pair["margin"].is_null();
  }
  EXPECT_EQ(unmeasured_letters, 0u);
  // The times are reported and recorded but not limited, so a slow machine does not fail the test.
  std::printf("[ timing ] 5,000 pairs from the warm worker: %lld ms in the command, %lld ms wall\n",
              static_cast<long long>(warm["localRuntime"]["elapsedMs"].get<std::int64_t>()),
              static_cast<long long>(wall.count()));
  RecordProperty("warm_worker_ms", static_cast<int>(wall.count()));
}

}  // namespace
}  // namespace tl::engine
