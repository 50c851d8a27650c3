// Font intake: the Open Font flow with the dialog double (inspection,
// pending font, generation, navigation, the compress alert), the import
// dialog and dropped files with their sentences and size limit, the menu
// item and command that start the flow, and inspect_local_binary.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "engine/bytes.h"
#include "engine/command.h"
#include "engine/font_sandbox.h"
#include "engine/intake.h"
#include "engine/opened_font.h"
#include "engine/states.h"
#include "platform/random.h"
#include "shell/menu.h"

namespace tl::engine {
namespace {

using testing::call_command;
using testing::FontSandbox;
using testing::Json;
namespace fs = std::filesystem;

constexpr const char* kEditorAddress = "tessolume://app/editor.html?desktop_local=1";
const std::string kGlyphsText = "{\n.appVersion = \"3219\";\nglyphs = (\n);\n}\n";

// Goes through text so that the result is the tests' own Json type, whatever JSON type the call
// gives. A null result means that no font is pending.
Json pending(FontSandbox& sandbox) {
  return Json::parse(take_opened_font(sandbox.app().state<PendingFontState>()).dump());
}

// A pending font left by an earlier open.
void seed_pending(FontSandbox& sandbox) {
  PendingFont font;
  // Stamped with the current generation, so it counts as belonging to the latest open until the
  // test starts another one.
  font.generation = OPEN_FONT_GENERATION.load();
  font.name = "Earlier.glyphs";
  ASSERT_TRUE(store_pending_font(sandbox.app().state<PendingFontState>(), font));
}

// Opening and importing show the same dialog apart from the title. The filter does not limit these
// tests: the double hands back any queued path, .ttf and .otf included.
void expect_font_dialog(const platform::ScriptedFileDialogs::Shown& shown, const std::string& title) {
  EXPECT_EQ(shown.kind, platform::ScriptedFileDialogs::Kind::open);
  EXPECT_EQ(shown.request.title, title);
  EXPECT_FALSE(shown.request.proposed_name);
  EXPECT_EQ(shown.request.filter.label, "Font files");
  EXPECT_EQ(shown.request.filter.extensions, (std::vector<std::string>{"glyphs", "ufo", "zip"}));
}

// Waits for work on another thread by polling every 20 ms for about 5 seconds, with one last check
// at the end. The result must be asserted, because running out of time only gives false.
template <typename Predicate>
bool eventually(Predicate predicate) {
  for (int i = 0; i < 250; ++i) {
    if (predicate()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return predicate();
}

// Follows one open from the dialog to the editor for each kind of file. The format comes from the
// name, whatever its case, and the signature from the bytes: Archive.zip has the signature zip but
// the format unknown. A failed inspection does not stop the open; it leaves the inspection null
// while the endpoint is still set.
TEST(OpenFontTest, AChosenFontBecomesThePendingFontAndTheEditorOpens) {
  struct Case {
    const char* name;
    std::string bytes;
    Json inspect;  // fake-preview's inspection behaviour
    Json inspection_json;
    Json endpoint;
    std::vector<std::string> engine_run;  // the inspection's arguments; empty: none
    const char* format;
    const char* signature;
  } cases[] = {
      {"Karla.glyphs", kGlyphsText, Json::object(), nullptr, nullptr, {}, "glyphs", "glyphs-text"},
      {"Karla.UFO.zip", "PK\x03\x04 a zipped UFO", {{"stdout", "{\"glyphs\":[]}"}}, "{\"glyphs\":[]}",
       "inspect-ufo.php", {"inspect-ufo"}, "ufo", "zip"},
      {"Sans.ttf", std::string("\x00\x01\x00\x00 a font", 10), {{"exit", 1}, {"stderr", "broken"}}, nullptr,
       "inspect-binary-font.php", {"inspect-binary"}, "ttf", "ttf"},
      {"Sans.otf", "OTTO a font", {{"stdout_hex", "ff7b7d"}}, nullptr, "inspect-binary-font.php",
       {"inspect-binary"}, "otf", "otf"},
      {"Archive.zip", "PK\x03\x04 not a UFO", Json::object(), nullptr, nullptr, {}, "unknown", "zip"},
  };
  for (const auto& c : cases) {
    // A new sandbox for each case keeps dialogs, loads and the log apart.
    FontSandbox sandbox;
    sandbox.install_fake_preview({{"inspect", c.inspect}});
    const fs::path file = sandbox.write(c.name, c.bytes);
    sandbox.dialogs->answer(file);
    // The generation counter is shared by the whole process and not reset with the sandbox, so
    // only its change can be checked.
    const auto before = OPEN_FONT_GENERATION.load();
    choose_and_inspect_font(sandbox.app());

    ASSERT_EQ(sandbox.dialogs->shown().size(), 1u);
    expect_font_dialog(sandbox.dialogs->shown()[0], "Open Font");
    EXPECT_EQ(OPEN_FONT_GENERATION.load(), before + 1) << c.name;
    Json payload = pending(sandbox);
    ASSERT_TRUE(payload.is_object()) << c.name;
    EXPECT_EQ(payload["openGeneration"], before + 1);
    EXPECT_TRUE(platform::parse_uuid(payload["localProjectId"].get<std::string>())) << c.name;
    EXPECT_EQ(payload["name"], c.name);
    EXPECT_EQ(decode_base64(payload["base64"].get<std::string>()), c.bytes) << c.name;
    // Null is expected when no inspection ran, when it exited with 1, and when its output held the
    // byte ff, which UTF-8 never contains.
    EXPECT_EQ(payload["inspectionJson"], c.inspection_json) << c.name;
    EXPECT_EQ(payload["inspectionEndpoint"], c.endpoint) << c.name;
    EXPECT_TRUE(payload["projectStateJson"].is_null());
    EXPECT_EQ(payload["sourcePath"], file.string());
    EXPECT_EQ(payload["liveSyncAvailable"], true);
    EXPECT_EQ(payload["detectedFormat"], c.format) << c.name;
    EXPECT_EQ(payload["contentSignature"], c.signature) << c.name;
    EXPECT_EQ(payload["sourceSize"], c.bytes.size());
    EXPECT_EQ(payload["sourceSha256"], sha256_hex(c.bytes));
    // Exactly one load: the window goes to the editor once, after an inspection that failed as
    // well as after one that worked.
    EXPECT_EQ(sandbox.main->loads, std::vector<std::string>{kEditorAddress}) << c.name;

    auto log = sandbox.preview_log();
    // Glyphs sources and plain ZIP files must not start the engine at all, so their log stays
    // empty.
    if (c.engine_run.empty()) {
      EXPECT_TRUE(log.empty()) << c.name;
    } else {
      ASSERT_EQ(log.size(), 1u) << c.name;
      EXPECT_EQ(log[0]["operation"], c.engine_run[0]);
      // The engine gets the path the user chose. The inspection commands tested further down
      // instead write the posted bytes to a folder of their own.
      EXPECT_EQ(log[0]["arguments"], Json::array({file.string()})) << c.name;
    }
  }
}

// The three outcomes differ in what they leave behind. Dismissing and choosing a UFO package
// change neither the generation nor the earlier font. An unreadable file has already begun a new
// open, so the generation rises by one and the earlier font is gone.
TEST(OpenFontTest, NothingIsOpenedWhenThereIsNothingToOpen) {
  struct Case {
    const char* name;
    std::optional<std::string> chosen;  // file name under the sandbox; nothing: dismissed
    bool create;
    bool opens_a_generation;
    bool keeps_earlier_font;
    std::vector<std::string> scripts;
  } cases[] = {
      {"dismissed", std::nullopt, false, false, true, {}},
      {"an uncompressed UFO package", "Font.UFO", true, false, true,
       {"alert('This is an uncompressed .ufo package. Compress it as a ZIP named “font-name.ufo.zip” before "
        "importing it into Tessolume.')"}},
      {"an unreadable file", "Vanished.glyphs", false, true, false, {}},
  };
  for (const auto& c : cases) {
    FontSandbox sandbox;
    sandbox.install_fake_preview();
    seed_pending(sandbox);
    // With no answer queued the dialog is still recorded, and the flow takes it as dismissed.
    if (c.chosen) {
      const fs::path path = sandbox.box.root / "files" / *c.chosen;
      // An uncompressed UFO is a folder, so one is created. For the unreadable file nothing is
      // created, and the read fails.
      if (c.create) fs::create_directories(path);
      sandbox.dialogs->answer(path);
    }
    const auto before = OPEN_FONT_GENERATION.load();
    choose_and_inspect_font(sandbox.app());
    EXPECT_EQ(sandbox.dialogs->shown().size(), 1u) << c.name;
    EXPECT_EQ(OPEN_FONT_GENERATION.load(), before + (c.opens_a_generation ? 1 : 0)) << c.name;
    Json payload = pending(sandbox);
    if (c.keeps_earlier_font)
      EXPECT_EQ(payload["name"], "Earlier.glyphs") << c.name;
    else
      EXPECT_TRUE(payload.is_null()) << c.name;
    // None of these outcomes may navigate, as the editor would open without the chosen font.
    EXPECT_TRUE(sandbox.main->loads.empty()) << c.name;
    EXPECT_EQ(sandbox.main->scripts, c.scripts) << c.name;
  }
}

TEST(OpenFontTest, APoisonedPendingFontStoresNothingButStillOpensTheEditor) {
  FontSandbox sandbox;
  // A Glyphs source is not inspected, so this test needs no fake engine.
  sandbox.dialogs->answer(sandbox.write("Karla.glyphs", kGlyphsText));
  // Makes the state unusable before the flow starts. The flow must take the failed store as
  // harmless and still load the editor.
  sandbox.app().state<PendingFontState>().lock()->poison();
  choose_and_inspect_font(sandbox.app());
  EXPECT_TRUE(pending(sandbox).is_null());
  EXPECT_EQ(sandbox.main->loads, std::vector<std::string>{kEditorAddress});
}

// Runs two opens at once. The slow one takes the first answer and waits a second in its inspection
// while the fast one starts and finishes, raising the generation. When the slow one returns its
// generation is out of date, so it may neither replace the pending font nor navigate.
TEST(OpenFontTest, TheNewestOpenWinsWhenAnOlderOneFinishesLater) {
  FontSandbox sandbox;
  sandbox.install_fake_preview({{"inspect", {{"sleep", 1.0}, {"stdout", "{\"slow\":true}"}}}});
  // Answers are handed out in the order they are queued, so the slow file must come first.
  sandbox.dialogs->answer(sandbox.write("Slow.ttf", "true slow font"));
  sandbox.dialogs->answer(sandbox.write("Fast.glyphs", kGlyphsText));
  std::thread slow([&] { choose_and_inspect_font(sandbox.app()); });
  // The slow open is inspecting once the engine has logged its run.
  ASSERT_TRUE(eventually([&] { return !sandbox.preview_log().empty(); }));
  // Started only after the engine has logged the slow run, which proves that the other thread has
  // taken its answer and is already inspecting.
  choose_and_inspect_font(sandbox.app());
  // Joined before the checks, so they also cover whatever the slow open does when it finishes.
  slow.join();

  Json payload = pending(sandbox);
  EXPECT_EQ(payload["name"], "Fast.glyphs");
  EXPECT_EQ(payload["openGeneration"], OPEN_FONT_GENERATION.load());
  EXPECT_EQ(sandbox.main->loads, std::vector<std::string>{kEditorAddress}) << "only the newest open navigates";
}

TEST(OpenFontTest, TheCommandAndTheMenuItemStartTheFlowInTheBackground) {
  FontSandbox sandbox;
  // The command answers null straight away and the dialog appears later from the background, hence
  // the polling. No answer is queued, so each flow ends as dismissed.
  auto answer = call_command(sandbox.app(), "choose_font", Json::object());
  EXPECT_TRUE(answer.ok);
  EXPECT_TRUE(answer.value.is_null());
  ASSERT_TRUE(eventually([&] { return sandbox.dialogs->shown().size() == 1; }));

  shell::handle_menu_event(sandbox.app(), "open_font");
  // Something that must not happen cannot be polled for, so a fixed wait gives a wrongly started
  // flow time to show its dialog.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(sandbox.dialogs->shown().size(), 1u) << "the menu does nothing until the flow is provided";
  // The menu finds the flow through the app, so the same menu event works once it is provided.
  sandbox.app().provide(std::make_shared<shell::OpenFontFlow>(shell::OpenFontFlow{choose_font}));
  shell::handle_menu_event(sandbox.app(), "open_font");
  ASSERT_TRUE(eventually([&] { return sandbox.dialogs->shown().size() == 2; }));
  for (const auto& shown : sandbox.dialogs->shown()) expect_font_dialog(shown, "Open Font");
}

// Import is stricter than Open Font: compiled fonts and plain ZIP files are refused. The refusal
// goes by name, since the UFO package here is an ordinary empty file, and capitals make no
// difference. A folder with an accepted name passes that check and then fails to be read.
TEST(FontImportTest, ImportedAndDroppedFontsAnswerTheirPayloadOrTheirSentence) {
  FontSandbox sandbox;
  const std::string zip = "PK\x03\x04 a zipped UFO";
  struct Case {
    const char* name;
    std::function<fs::path()> make;
    std::string error;
  } cases[] = {
      {"a Glyphs source", [&] { return sandbox.write("My Font.glyphs", kGlyphsText); }, ""},
      {"a zipped UFO in capitals", [&] { return sandbox.write("FONT.UFO.ZIP", zip); }, ""},
      {"a UFO package", [&] { return sandbox.write("Font.Ufo", ""); },
       "This is an uncompressed .ufo package. Compress it as a ZIP named “font-name.ufo.zip” before importing "
       "it into Tessolume."},
      {"a compiled font", [&] { return sandbox.write("Font.otf", "OTTO"); }, "Choose a Glyphs or UFO ZIP file."},
      {"a plain ZIP", [&] { return sandbox.write("Font.zip", zip); }, "Choose a Glyphs or UFO ZIP file."},
      {"a missing file", [&] { return sandbox.box.root / "files" / "Missing.glyphs"; },
       "The selected font could not be read."},
      {"a folder", [&] {
         fs::create_directories(sandbox.box.root / "files" / "Folder.glyphs");
         return sandbox.box.root / "files" / "Folder.glyphs";
       },
       "The selected font could not be read."},
  };
  for (const auto& c : cases) {
    // The file is made only now, when its case runs.
    const fs::path path = c.make();
    auto answer = call_command(sandbox.app(), "read_dropped_font", {{"path", path.string()}});
    EXPECT_EQ(answer.ok, c.error.empty()) << c.name;
    if (!c.error.empty()) {
      EXPECT_EQ(answer.error, c.error) << c.name;
      continue;
    }
    std::vector<std::string> keys;
    for (auto& [key, value] : answer.value.items()) keys.push_back(key);
    // Only the number of keys is checked on the command's answer; their order is checked below on
    // the payload itself.
    EXPECT_EQ(keys.size(), 3u);
    EXPECT_EQ(answer.value["name"], path.filename().string()) << c.name;
    EXPECT_EQ(decode_base64(answer.value["base64"].get<std::string>()), testing::read_file(path)) << c.name;
    EXPECT_EQ(answer.value["sourcePath"], path.string()) << c.name;
  }
  // The payload's keys in their fixed order.
  auto payload = font_import_payload(sandbox.box.root / "files" / "My Font.glyphs");
  ASSERT_TRUE(payload);
  std::vector<std::string> order;
  for (auto& [key, value] : payload->items()) order.push_back(key);
  EXPECT_EQ(order, (std::vector<std::string>{"name", "base64", "sourcePath"}));
}

TEST(FontImportTest, ExactlyOneHundredTenMebibytesIsAccepted) {
  FontSandbox sandbox;
  const fs::path exact = sandbox.write("Exact.ufo.zip", "");
  // Grows the empty file with zero bytes, so the content is no real ZIP: the import looks at name
  // and size, not at the archive.
  fs::resize_file(exact, kFontSizeLimit);
  auto accepted = font_import_payload(exact);
  ASSERT_TRUE(accepted) << accepted.error();
  // Base64 turns every started group of 3 bytes into 4 characters, and the integer division rounds
  // up. For 4 bytes, (4 + 2) / 3 * 4 gives 8.
  EXPECT_EQ((*accepted)["base64"].get<std::string>().size(), (kFontSizeLimit + 2) / 3 * 4);
  const fs::path over = sandbox.write("Over.ufo.zip", "");
  // One byte more is refused, so the limit itself is the largest accepted size.
  fs::resize_file(over, kFontSizeLimit + 1);
  EXPECT_EQ(font_import_payload(over).error(), "The font is too large.");
}

TEST(FontImportTest, TheImportDialogAnswersNullWhenDismissed) {
  FontSandbox sandbox;
  const fs::path file = sandbox.write("Karla.glyphs", kGlyphsText);
  // The three answers serve the three calls below in this order: dismissed, accepted, refused.
  sandbox.dialogs->answer(std::nullopt);
  sandbox.dialogs->answer(file);
  sandbox.dialogs->answer(sandbox.write("Karla.otf", "OTTO"));
  auto dismissed = call_command(sandbox.app(), "choose_font_for_import", Json::object());
  EXPECT_TRUE(dismissed.ok);
  // Dismissing is a success with a null value, so the page can tell it from an error.
  EXPECT_TRUE(dismissed.value.is_null());
  auto chosen = call_command(sandbox.app(), "choose_font_for_import", Json::object());
  ASSERT_TRUE(chosen.ok) << chosen.error;
  EXPECT_EQ(chosen.value["name"], "Karla.glyphs");
  EXPECT_EQ(chosen.value["sourcePath"], file.string());
  // The dialog's choice passes the same name check as a dropped file.
  EXPECT_EQ(call_command(sandbox.app(), "choose_font_for_import", Json::object()).error,
            "Choose a Glyphs or UFO ZIP file.");
  ASSERT_EQ(sandbox.dialogs->shown().size(), 3u);
  for (const auto& shown : sandbox.dialogs->shown()) expect_font_dialog(shown, "Import Font");
  EXPECT_TRUE(pending(sandbox).is_null()) << "importing opens nothing";
}

TEST(InspectLocalBinaryTest, TheEngineInspectsTheFontInAFolderOfItsOwn) {
  const std::string font = "OTTO a compiled font";
  struct Case {
    const char* name;
    std::string file_name;
    Json inspect;
    std::string written_as;  // the input's file name; empty: the engine never ran
    std::optional<std::string> result;
    std::string error;
  } cases[] = {
      {"an answer", "Sans.otf", {{"stdout", "{\"glyphs\":[1]}\n"}}, "Sans.otf", "{\"glyphs\":[1]}\n", ""},
      {"no file name", "", {{"stdout", "{}"}}, "font.otf", "{}", ""},
      {"accents and spaces", "Fönt Näme.otf", {{"stdout", "{}"}}, "F_nt_N_me.otf", "{}", ""},
      {"a reason", "a.otf", {{"exit", 1}, {"stderr", "\n  No such master.  \n"}}, "a.otf", std::nullopt,
       "No such master."},
      {"no reason", "a.otf", {{"exit", 3}}, "a.otf", std::nullopt, "The selected master could not be inspected."},
      {"output that is not UTF-8", "a.otf", {{"stdout_hex", "7b226e616d65223a22c328227d"}}, "a.otf", std::nullopt,
       "The local inspector returned invalid data."},
  };
  for (const auto& c : cases) {
    FontSandbox sandbox;
    sandbox.install_fake_preview({{"inspect", c.inspect}});
    auto answer = call_command(sandbox.app(), "inspect_local_binary",
                               {{"base64", encode_base64(font)}, {"fileName", c.file_name}, {"selection", "wght=700"}});
    if (c.result) {
      EXPECT_TRUE(answer.ok) << c.name << ": " << answer.error;
      EXPECT_EQ(answer.value, *c.result) << c.name;
    } else {
      EXPECT_EQ(answer.error, c.error) << c.name;
    }
    auto log = sandbox.preview_log();
    ASSERT_EQ(log.size(), 1u) << c.name;
    EXPECT_EQ(log[0]["operation"], "inspect-binary");
    ASSERT_EQ(log[0]["arguments"].size(), 2u);
    // The path is taken from the engine's log, because the folder is gone by the time the command
    // has answered.
    const fs::path input = log[0]["arguments"][0].get<std::string>();
    EXPECT_EQ(input.filename(), c.written_as) << c.name;
    EXPECT_TRUE(input.parent_path().filename().string().starts_with("tessolume-inspect-")) << c.name;
    EXPECT_EQ(log[0]["arguments"][1], "wght=700");
    // The folder must be removed after a failed inspection too, not just after a good one.
    EXPECT_TRUE(testing::work_folders(sandbox.box, "tessolume-inspect-").empty()) << c.name;
  }
}

// Works like the binary inspection, but without a selection, so the engine gets a single argument.
// The default name and the sentence for a failure without a reason differ as well.
TEST(InspectLocalUfoTest, TheEngineInspectsThePostedUfoInAFolderOfItsOwn) {
  struct Case {
    const char* name;
    std::string file_name;
    Json inspect;
    std::string written_as;
    std::optional<std::string> result;
    std::string error;
  } cases[] = {
      {"an answer", "Sans.ufo.zip", {{"stdout", "{\"family\":\"Sans\"}"}}, "Sans.ufo.zip", "{\"family\":\"Sans\"}", ""},
      {"no file name", "", {{"stdout", "{}"}}, "font.ufo.zip", "{}", ""},
      {"a reason", "a.ufo.zip", {{"exit", 1}, {"stderr", " Not a UFO. \n"}}, "a.ufo.zip", std::nullopt, "Not a UFO."},
      {"no reason", "a.ufo.zip", {{"exit", 2}}, "a.ufo.zip", std::nullopt, "The UFO could not be inspected."},
  };
  for (const auto& c : cases) {
    FontSandbox sandbox;
    sandbox.install_fake_preview({{"inspect", c.inspect}});
    auto answer = call_command(sandbox.app(), "inspect_local_ufo",
                               {{"base64", encode_base64("PK\x03\x04 a zip")}, {"fileName", c.file_name}});
    if (c.result) {
      EXPECT_TRUE(answer.ok) << c.name << ": " << answer.error;
      EXPECT_EQ(answer.value, *c.result) << c.name;
    } else {
      EXPECT_EQ(answer.error, c.error) << c.name;
    }
    auto log = sandbox.preview_log();
    ASSERT_EQ(log.size(), 1u) << c.name;
    EXPECT_EQ(log[0]["operation"], "inspect-ufo");
    ASSERT_EQ(log[0]["arguments"].size(), 1u) << c.name;
    const fs::path input = log[0]["arguments"][0].get<std::string>();
    EXPECT_EQ(input.filename(), c.written_as) << c.name;
    EXPECT_TRUE(testing::work_folders(sandbox.box, "tessolume-inspect-").empty()) << c.name;
  }
  // This sandbox has no fake engine, so the answer shows that the data is decoded before the
  // engine is looked for.
  FontSandbox sandbox;
  EXPECT_EQ(call_command(sandbox.app(), "inspect_local_ufo", {{"base64", "not Base64"}, {"fileName", "a.ufo.zip"}}).error,
            "The local font data is invalid.");
}

// No engine is installed here, and the different sentences show the order of the checks: first the
// Base64, then the size, then the workspace, and the engine last.
TEST(InspectLocalBinaryTest, RefusalsBeforeTheEngineRuns) {
  FontSandbox sandbox;
  auto inspect = [&](const std::string& base64) {
    return call_command(sandbox.app(), "inspect_local_binary",
                        {{"base64", base64}, {"fileName", "a.otf"}, {"selection", ""}});
  };
  EXPECT_EQ(inspect("not Base64").error, "The local font data is invalid.");
  // The data is valid Base64 and one byte over the limit, so only the size can be the reason.
  EXPECT_EQ(inspect_local_binary(sandbox.app(), encode_base64(std::string(kFontSizeLimit + 1, '\0')), "a.otf", "")
                .error(),
            "The font is too large.");
  EXPECT_EQ(inspect(encode_base64("OTTO")).error,
            "The local font engine is missing: " + sandbox.box.engine_path().string());
  // The workspace is created before the engine is found missing, so it has to be removed again on
  // this path.
  EXPECT_TRUE(testing::work_folders(sandbox.box, "tessolume-inspect-").empty());
  // A plain file stands where a parent folder is needed, so no workspace can be created below it.
  // The engine is still missing, yet the workspace error is the one reported.
  std::ofstream(sandbox.box.temp_dir().parent_path() / "blocked") << "x";
  sandbox.app().paths.temp_dir = (sandbox.box.temp_dir().parent_path() / "blocked" / "tmp").string();
  EXPECT_EQ(inspect(encode_base64("OTTO")).error, "Could not create the local inspection workspace.");
}

}  // namespace
}  // namespace tl::engine
