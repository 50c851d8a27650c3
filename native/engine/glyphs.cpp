/*
 * Starts the Glyphs editor, has its plug-in process a font source over loopback HTTP, and saves a
 * copy of the plug-in archive. Preparing a preview runs in a fixed order: launch the editor, check
 * the source, poll the plug-in's health address until the expected version answers, post the
 * source, then encode the reply. Waiting goes through GlyphsTiming, so the pauses can be replaced.
 * Saving the archive is separate and needs neither the editor nor the plug-in.
 */
#include "engine/glyphs.h"

#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "context/context.h"
#include "engine/bytes.h"
#include "engine/command.h"
#include "engine/intake.h"
#include "platform/http.h"
#include "platform/process.h"
#include "shell/strict_json.h"
#include "shell/utf8.h"
#include "shell/windows.h"

namespace tl::engine {
namespace {

namespace fs = std::filesystem;
using platform::Failure;

// 110 MiB (110 * 1024 * 1024), compared with the decoded bytes and not with the longer Base64
// text.
constexpr std::uint64_t kGlyphsSourceLimit = 115343360;
// Indexed by the attempt number, so the order must match the launcher setting and the count must
// match the loop in launch_glyphs.
constexpr const char* kGlyphsVersionNames[] = {"Glyphs 4", "Glyphs 3"};

// The configured argument vector of one attempt (0: Glyphs 4, 1: Glyphs 3),
// or nothing when the setting names none.
std::optional<platform::ProcessCommand> launcher_command(const shell::AppConfig& config,
                                                         std::size_t attempt) {
  auto setting = config.raw.find(kGlyphsLauncherSetting);
  // The size test guards the indexing below: a setting with one vector serves attempt 0 and gives
  // nothing for attempt 1.
  if (setting == config.raw.end() || !setting->is_array() || attempt >= setting->size())
    return std::nullopt;
  const auto& vector = (*setting)[attempt];
  if (!vector.is_array() || vector.empty()) return std::nullopt;
  platform::ProcessCommand command;
  for (const auto& item : vector) {
    // One item that is not a text discards the whole vector, so a command is never run with an
    // argument left out.
    if (!item.is_string()) return std::nullopt;
    // The first text that is not empty becomes the program and the later ones its arguments:
    // ["open", "-a", "X"] gives program "open" with arguments "-a" and "X".
    if (command.program.empty() && command.arguments.empty())
      command.program = item.get<std::string>();
    else
      command.arguments.push_back(item.get<std::string>());
  }
  if (command.program.empty()) return std::nullopt;
  return command;
}

// Shows, un-minimises and focuses window "main" when it exists (presenting a
// window also un-minimises it).
void bring_main_forward(shell::App& app) {
  if (auto main = app.window(shell::kMainWindow)) {
    main->show();
    main->focus();
  }
}

// Ready means a complete, successful reply whose JSON object has ok set to true and exactly the
// expected version. A plug-in of another version therefore counts as not ready, and the caller
// goes on probing until its attempts run out.
bool plugin_ready(platform::HttpClient& client) {
  auto result = client.send(platform::HttpRequest::get(std::string(kGlyphsPluginRoot) + "/health"));
  if (!result || !result.response->success() || !result.response->body_complete) return false;
  if (!shell::is_json_value(result.response->body)) return false;
  // With exceptions turned off, a parse failure gives a discarded value, which the object test
  // below refuses.
  auto body = nlohmann::json::parse(result.response->body, nullptr, false);
  if (!body.is_object()) return false;
  auto ok = body.find("ok");
  auto version = body.find("version");
  return ok != body.end() && ok->is_boolean() && ok->get<bool>() && version != body.end() &&
         version->is_string() && version->get<std::string>() == kGlyphsPluginVersion;
}

}  // namespace

GlyphsTiming GlyphsTiming::real() {
  return {[](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }};
}

bool has_control_character(const std::string& text) {
  // The bytes must be read as unsigned: where char is signed, UTF-8 bytes such as 0xC3 would be
  // negative and pass as below 0x20.
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

std::optional<std::string> launch_glyphs(shell::App& app, const GlyphsTiming& timing) {
  auto runner = process_runner(app);
  bool started = false;
  std::optional<std::string> start_error;  // of the last attempt that could not be started
  // The second launcher is tried only when the first has not succeeded.
  for (std::size_t attempt = 0; attempt < 2 && !started; ++attempt) {
    auto command = launcher_command(app.config, attempt);
    if (!command) {
      start_error = std::string("no launcher is set for ") + kGlyphsVersionNames[attempt];
      continue;
    }
    auto output = runner->run(*command, {});
    if (!output) {
      start_error = output.error();
      continue;
    }
    // A launcher that ran but ended unsuccessfully leaves start_error as it was; only a missing
    // command or a failed start sets it.
    started = output->success();
  }
  if (!started) {
    // If both launchers ran and failed, there is no reason to add and the plain sentence is
    // returned. If the first had no command and the second ran and failed, the reason names Glyphs
    // 4.
    if (start_error) return kGlyphsNotOpenedBecause + *start_error;
    return std::string(kGlyphsNotOpened);
  }
  timing.pause(kGlyphsLaunchPause);
  // The window's focus cannot fail here, so the foreground sentence is never
  // the answer on this platform.
  bring_main_forward(app);
  return std::nullopt;
}

platform::Result<std::string> prepare_glyphs_preview(shell::App& app, const std::string& base64,
                                                     const std::string& file_name,
                                                     const std::string& master,
                                                     const GlyphsTiming& timing) {
  // The launch comes before the source is looked at, so its failure is the one reported even when
  // the source is bad too.
  if (auto error = launch_glyphs(app, timing)) return Failure{*error};
  auto bytes = decode_base64(base64);
  // A master id goes into a header: one with a control character is refused
  // before anything is sent.
  if (!bytes || has_control_character(master)) return Failure{kGlyphsSourceInvalid};
  // Exactly 115343360 bytes is still accepted.
  if (bytes->empty() || bytes->size() > kGlyphsSourceLimit) return Failure{kGlyphsSourceInvalidSize};
  // An unsuitable name is replaced, where an unsuitable master is refused: "Sans.GLYPHS" is sent
  // unchanged, "Sans.ufo" goes out as "font.glyphs".
  const bool glyphs_name =
      shell::ascii_lowercase(file_name).ends_with(".glyphs") && !has_control_character(file_name);
  const std::string sent_name = glyphs_name ? file_name : "font.glyphs";

  platform::HttpClientOptions options;
  options.timeout = kGlyphsPluginTimeout;
  auto client = platform::make_http_client(options);
  if (!client) return Failure{"The HTTP client could not be created."};

  bool ready = false;
  // Each failed probe is followed by a pause, the last one included, so 40 failures add 40 * 500
  // ms = 20 seconds to the time the requests take.
  for (int probe = 0; probe < kGlyphsPluginProbes && !ready; ++probe) {
    ready = plugin_ready(*client);
    if (!ready) timing.pause(kGlyphsProbePause);
  }
  if (!ready) return Failure{kGlyphsPluginUnavailable};

  auto request = platform::HttpRequest::post(std::string(kGlyphsPluginRoot) + "/process")
                     .header("Origin", context::kPageOrigin)
                     .header("X-Tessolume-Filename", sent_name)
                     .header("X-Tessolume-Master", master)
                     .bytes(std::move(*bytes), "application/octet-stream");
  auto result = client->send(request);
  if (!result) return Failure{kGlyphsProcessingFailed + result.error};
  const platform::HttpResponse& reply = *result.response;
  // Tested before the status, so an error reply that was cut short is not shown as if it were the
  // whole message.
  if (!reply.body_complete) return Failure{kGlyphsReplyUnreadable};
  // The plug-in's own reply text becomes the error sentence; the lossy conversion keeps it valid
  // UTF-8.
  if (!reply.success()) return Failure{shell::utf8_lossy(reply.body)};
  bring_main_forward(app);
  return encode_base64(reply.body);
}

platform::Result<bool> save_bundled_glyphs_plugin(shell::App& app) {
  if (app.paths.resources_dir.empty())
    return Failure{"The application resources folder could not be found."};
  const fs::path archive = fs::path(app.paths.resources_dir) / kPluginArchiveName;
  std::error_code ec;
  // Checked before the dialog opens, so no destination is asked for when there is nothing to copy.
  // The error_code overload makes a failed lookup count as missing instead of throwing.
  if (!fs::is_regular_file(fs::status(archive, ec))) return Failure{kBundledPluginMissing};
  platform::FileDialogRequest request{kSavePluginTitle, std::string(kPluginArchiveName),
                                      {kZipArchiveLabel, {"zip"}}};
  auto chosen = file_dialogs(app)->save_file(request);
  if (!chosen) return false;
  fs::copy_file(archive, *chosen, fs::copy_options::overwrite_existing, ec);
  if (ec) return Failure{kPluginNotSaved};
  return true;
}

}  // namespace tl::engine
