// run_local_export through the command table: every sentence, the engine's
// arguments and their order, the input name, the work folder that never
// stays, the input font that meets neither the metadata nor the output
// whatever its name, and one export by the real engine.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "engine/bytes.h"
#include "engine/command.h"
#include "engine/engine_sandbox.h"
#include "engine/font_sandbox.h"
#include "export/export.h"

namespace tl::exporting {
namespace {

using engine::decode_base64;
using engine::encode_base64;
using engine::testing::call_command;
using engine::testing::CommandAnswer;
using engine::testing::EngineSandbox;
using engine::testing::Json;
namespace fs = std::filesystem;

const std::string kFont = std::string("{\n.appVersion = \"3\";\n\x00\xff font bytes", 36);
const std::string kMetadata = R"({"masterId":"m01","glyphs":[],"kerning":[{"left":"A","right":"V","value":-5}]})";

// The defaults form a request that goes through, so a case changes just the argument it is about.
Json export_args(const std::string& file_name = "Sans.glyphs", const std::string& format = "glyphs",
                 const std::string& font = kFont, const std::string& metadata = kMetadata,
                 bool prepare = true, bool allow = false) {
  return {{"base64", encode_base64(font)}, {"fileName", file_name}, {"metadata", metadata},
          {"format", format}, {"prepare", prepare}, {"allowOmissions", allow}, {"projectId", nullptr}};
}

// The fake engine's record of an echoed export.
Json echoed(const CommandAnswer& answer) {
  EXPECT_TRUE(answer.ok) << answer.error;
  // EXPECT is used above because ASSERT needs a function without a return value. A failed answer
  // gives an empty object, which a caller can catch by looking for "argv".
  if (!answer.ok || !answer.value.is_string()) return Json::object();
  auto bytes = decode_base64(answer.value.get<std::string>());
  EXPECT_TRUE(bytes);
  return Json::parse(bytes.value_or("{}"));
}

void install_export(EngineSandbox& box, const Json& behaviour) { box.install_fake({{"export", behaviour}}); }

TEST(LocalExportTest, EverySentence) {
  // One byte over the limit: 115343361 bytes, which Base64 turns into 153791148 characters. The
  // refusal has to come before the engine starts, as in each case without a behaviour.
  const std::string too_large(engine::kFontSizeLimit + 1, 'x');
  struct Case {
    std::string name;
    Json args;
    Json behaviour;  // null: the engine must not be started
    std::string error;
  };
  Json bad_base64 = export_args();
  bad_base64["base64"] = "not base64!";
  Json unpadded = export_args();
  // A blank in the middle and no padding at the end: such text must be refused, not tidied up and
  // decoded.
  unpadded["base64"] = "QUJD RA";
  const std::vector<Case> cases = {
      {"bad Base64", bad_base64, nullptr, kExportFontDataInvalid},
      {"Base64 with a gap", unpadded, nullptr, kExportFontDataInvalid},
      {"one byte over the limit", export_args("Sans.glyphs", "glyphs", too_large), nullptr, kExportFontTooLarge},
      {"otf", export_args("Sans.glyphs", "otf"), nullptr, kExportFormatUnsupported},
      {"metadata {", export_args("Sans.glyphs", "glyphs", kFont, "{"), nullptr, kExportMetadataInvalid},
      {"white space only on the error output", export_args(), {{"stderr", " \n\t \r\n"}, {"exit", 1}}, kExportFailed},
      {"exit 0 without output", export_args(), {{"stdout", ""}}, kExportNotCreated},
      {"the engine's own text, trimmed",
       export_args(),
       {{"stderr", "\n The font holds corrupt glyphs.\nTL_EXPORT_OMISSIONS:{\"corrupt\":[\"a\"],\"omitted\":[\"a\"]}\n"},
        {"exit", 1}},
       "The font holds corrupt glyphs.\nTL_EXPORT_OMISSIONS:{\"corrupt\":[\"a\"],\"omitted\":[\"a\"]}"},
      {"killed by a signal", export_args(), {{"export_echo", true}, {"signal", "KILL"}}, kExportFailed},
      {"a name no file system takes", export_args(std::string(300, 'a') + ".glyphs"), nullptr, kExportNotPrepared},
  };
  for (const auto& c : cases) {
    EngineSandbox box;
    // Cases that must stop early still get a working fake. If the checks let one through, the
    // export would succeed and be counted, instead of failing for lack of an engine with some
    // other error.
    install_export(box, c.behaviour.is_null() ? Json{{"export_echo", true}} : c.behaviour);
    auto answer = call_command(box.app, "run_local_export", c.args);
    EXPECT_FALSE(answer.ok) << c.name;
    // The name of 300 letters passes sanitizing unchanged and comes to 307 bytes with its ending,
    // over the 255 that Linux file systems commonly allow, so the input cannot be written. For a
    // killed engine the echoed output is ignored and the fixed sentence is given.
    EXPECT_EQ(answer.error, c.error) << c.name;
    EXPECT_EQ(box.starts("export"), c.behaviour.is_null() ? 0 : 1) << c.name;
    EXPECT_TRUE(engine::testing::work_folders(box, kExportWorkPrefix).empty()) << c.name;
  }
}

TEST(LocalExportTest, WithoutAPrivateTemporaryFolderNothingRuns) {
  EngineSandbox box;
  install_export(box, {{"export_echo", true}});
  std::error_code ec;
  // The place is cleared and then taken by a plain file, which private_temp_dir refuses. The
  // command must not fall back to another folder; the engine stays unstarted.
  fs::remove_all(box.temp_dir(), ec);
  { std::ofstream(box.temp_dir()) << "not a folder"; }
  auto answer = call_command(box.app, "run_local_export", export_args());
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.error, kExportWorkspaceNotCreated);
  EXPECT_EQ(box.starts("export"), 0);
  fs::remove(box.temp_dir(), ec);
}

TEST(LocalExportTest, TheEngineGetsItsArgumentsInOrder) {
  EngineSandbox box;
  install_export(box, {{"export_echo", true}});
  // The literal is split because "\xaf" followed by "c" would be read as one longer hex escape. Ü,
  // ï and the blank become one underscore each, which gives "_n_code_Font.glyphs".
  auto record = echoed(call_command(box.app, "run_local_export",
                                    export_args("\xc3\x9cn\xc3\xaf" "code Font.glyphs", "ufo", kFont, kMetadata,
                                                true, false)));
  ASSERT_TRUE(record.contains("argv"));
  const auto argv = record["argv"].get<std::vector<std::string>>();
  ASSERT_EQ(argv.size(), 8u);
  // The folder's path is escaped since it may hold characters with a meaning in a regular
  // expression; \$& puts a backslash before each. The tail is a version 4 UUID: a 4 opens the
  // third group and 8, 9, a or b the fourth.
  const std::regex folder(std::regex_replace(box.temp_dir().string(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                          "/tessolume-export-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::smatch match;
  ASSERT_TRUE(std::regex_search(argv[1], match, folder)) << argv[1];
  const std::string work = match.str(0);
  EXPECT_EQ(argv[0], "export");
  EXPECT_EQ(argv[1], work + "/input/_n_code_Font.glyphs");
  EXPECT_EQ(argv[2], "_n_code_Font.glyphs");
  EXPECT_EQ(argv[3], work + "/metadata.json");
  EXPECT_EQ(argv[4], "ufo");
  EXPECT_EQ(argv[5], work + "/font.ufo.zip");
  // prepare and allowOmissions arrive as "1" and "0". The second call turns both round, so a
  // swapped pair or a fixed value fails.
  EXPECT_EQ(argv[6], "1");
  EXPECT_EQ(argv[7], "0");
  // Compared as Base64 because the font holds bytes that are not valid UTF-8 and so cannot stand
  // in a JSON string.
  EXPECT_EQ(record["input"], encode_base64(kFont));
  EXPECT_EQ(record["metadata"], kMetadata);
  EXPECT_FALSE(fs::exists(work));

  // An empty name is replaced by font.bin, both on disk and in the argument that names the font.
  auto flags = echoed(call_command(box.app, "run_local_export",
                                   export_args("", "glyphs", kFont, kMetadata, false, true)));
  const auto argv2 = flags["argv"].get<std::vector<std::string>>();
  ASSERT_EQ(argv2.size(), 8u);
  EXPECT_TRUE(argv2[1].ends_with("/input/font.bin")) << argv2[1];
  EXPECT_EQ(argv2[2], "font.bin");
  EXPECT_TRUE(argv2[5].ends_with("/font.glyphs")) << argv2[5];
  EXPECT_EQ(argv2[6], "0");
  EXPECT_EQ(argv2[7], "1");
  EXPECT_TRUE(engine::testing::work_folders(box, kExportWorkPrefix).empty());
}

TEST(LocalExportTest, InputsNamedLikeTheOutputOrTheMetadataReachTheEngineIntact) {
  EngineSandbox box;
  install_export(box, {{"export_echo", true}});
  // Each name equals that of an output or of the metadata file. Kept in the folder input/, a font
  // called font.glyphs and the output font.glyphs have different paths; side by side, one would
  // overwrite the other.
  for (const std::string name : {"font.glyphs", "font.ufo.zip", "metadata.json"}) {
    for (const std::string format : {"glyphs", "ufo"}) {
      auto record = echoed(call_command(box.app, "run_local_export", export_args(name, format)));
      ASSERT_TRUE(record.contains("argv")) << name;
      const auto argv = record["argv"].get<std::vector<std::string>>();
      EXPECT_NE(argv[1], argv[3]) << name;
      EXPECT_NE(argv[1], argv[5]) << name;
      EXPECT_EQ(record["input"], encode_base64(kFont)) << name;
      EXPECT_EQ(record["metadata"], kMetadata) << name;
      // The list has the input and the metadata but no output: argv[5] names a file that the
      // engine itself has to create.
      EXPECT_EQ(record["files"], Json::array({"input/" + name, "metadata.json"})) << name << " " << format;
    }
  }
  EXPECT_TRUE(engine::testing::work_folders(box, kExportWorkPrefix).empty());
}

TEST(LocalExportTest, TheRealEngineWritesTheEditedKerning) {
  if (!engine::testing::real_engine_ready()) GTEST_SKIP() << "the real engine is not built";
  EngineSandbox box;
  box.use_real_engine();
  const std::string source = engine::testing::read_file(engine::testing::shared_fixture("glyphs/Karla-Roman.glyphs"));
  ASSERT_FALSE(source.empty());
  const std::string metadata =
      R"({"masterId":"","glyphs":[],"kerningByMaster":{},"kerning":[{"left":"@MMK_L_A","right":"@MMK_R_V","value":-321}]})";
  auto answer = call_command(box.app, "run_local_export",
                             export_args("Karla-Roman.glyphs", "glyphs", source, metadata, false, false));
  ASSERT_TRUE(answer.ok) << answer.error;
  const std::string text = decode_base64(answer.value.get<std::string>()).value_or("");
  // The text searched for includes the closing brace, so the pair with -321 has to be the only one
  // under @MMK_L_A in that block.
  EXPECT_NE(text.find("\"@MMK_L_A\" = {\n\"@MMK_R_V\" = -321;\n};"), std::string::npos);
  EXPECT_EQ(text.substr(0, 40), source.substr(0, 40));
  EXPECT_TRUE(engine::testing::work_folders(box, kExportWorkPrefix).empty());
}

}  // namespace
}  // namespace tl::exporting
