/*
 * Brings fonts into the application by three routes. The Open Font flow runs in the background,
 * builds a PendingFont, stores it in the shared PendingFontState and loads the editor page. The
 * import dialog and dropped files share one function that checks a path and answers with its
 * contents in Base64. Fonts posted by a page are written to a temporary work folder, inspected by
 * the engine and answered as the engine's text. Only the first route uses the open generation,
 * which lets a newer open displace an older one.
 */
#include "engine/intake.h"

#include <string_view>

#include "engine/bytes.h"
#include "engine/command.h"
#include "engine/opened_font.h"
#include "engine/whole_file.h"
#include "platform/random.h"
#include "platform/runtime.h"
#include "shell/utf8.h"
#include "shell/windows.h"

namespace tl::engine {
namespace {

namespace fs = std::filesystem;
using platform::Failure;

constexpr const char* kInspectionWorkPrefix = "tessolume-inspect-";

// The alert of an uncompressed UFO package, as a script for window "main".
const std::string kUncompressedUfoScript = std::string("alert('") + kUncompressedUfo + "')";

// The file name of a path when it is valid UTF-8, else the empty text.
std::string file_name_text(const fs::path& path) {
  std::string name = path.filename().native();
  // An empty name matches no extension, so such a file gets no inspection and the format "unknown"
  // in the open flow, and is refused by the import.
  return shell::valid_utf8(name) ? name : std::string();
}

void show_editor(shell::App& app) {
  if (auto main = app.window(shell::kMainWindow))
    if (auto address = shell::page_address(kEditorPage)) main->load(*address);
}

}  // namespace

platform::FileDialogRequest font_dialog_request(const std::string& title) {
  // The "zip" entry admits more than ".ufo.zip" files, so the callers still test the chosen name
  // themselves.
  return {title, std::nullopt, {kFontFilesLabel, {"glyphs", "ufo", "zip"}}};
}

std::shared_ptr<platform::FileDialogs> file_dialogs(shell::App& app) {
  auto dialogs = app.service<platform::FileDialogs>();
  // The fallback is made anew on each call and is not registered as a service.
  return dialogs ? dialogs : platform::make_gtk_file_dialogs();
}

void choose_font(shell::App& app) {
  // The task holds app by reference, so the application must outlive it.
  platform::spawn([&app] { choose_and_inspect_font(app); });
}

void choose_and_inspect_font(shell::App& app) {
  try {
    auto chosen = file_dialogs(app)->open_file(font_dialog_request(kOpenFontTitle));
    if (!chosen) return;
    const fs::path& path = *chosen;
    const std::string name = file_name_text(path);
    const std::string lower_name = shell::ascii_lowercase(name);
    if (lower_name.ends_with(".ufo")) {
      if (auto main = app.window(shell::kMainWindow)) main->eval(kUncompressedUfoScript);
      return;
    }

    auto& pending = app.state<PendingFontState>();
    // Dismissing the dialog or choosing a .ufo package returns above, leaving the current pending
    // font alone. From here this open replaces it: if this one gets 5 and another open takes 6
    // during the inspection, the checks for 5 fail and this one stops.
    const std::uint64_t generation = begin_font_open();
    // Cleared before the slow steps, so a file that cannot be read leaves no pending font instead
    // of the previous one.
    clear_pending_font(pending);

    PendingFont font;
    // A .glyphs file has no inspection, so both fields stay empty. For the others the endpoint is
    // set even when the inspection gave no text.
    if (auto inspection = font_inspection_for(name)) {
      font.inspection_json = run_font_inspection(app, *inspection, path);
      font.inspection_endpoint = inspection->endpoint;
    }
    WholeFile file = read_whole_file(path);
    if (file.status != WholeFile::Status::ok) return;
    // An early way out that spares a displaced open the hashing; the deciding check is made under
    // the lock in store_pending_font.
    if (!font_open_current(generation)) return;

    font.generation = generation;
    font.local_project_id = platform::new_uuid_v4();
    font.name = name;
    font.detected_format = detected_font_format(name);
    // The signature and hash must be computed before the bytes are moved into the record.
    font.content_signature = content_signature(file.bytes);
    font.source_sha256 = sha256_hex(file.bytes);
    font.bytes = std::move(file.bytes);
    font.source_path = path_text(path);
    if (!store_pending_font(pending, std::move(font))) return;
    show_editor(app);
  } catch (...) {
    // The flow runs as a background task that answers nobody.
  }
}

platform::Result<nlohmann::ordered_json> font_import_payload(const fs::path& path) {
  const std::string name = file_name_text(path);
  const std::string lower_name = shell::ascii_lowercase(name);
  // Tested first so that a package gets its own advice instead of the general refusal.
  // "Sans.ufo.zip" does not end in ".ufo" and passes on.
  if (lower_name.ends_with(".ufo")) return Failure{kUncompressedUfo};
  if (!lower_name.ends_with(".glyphs") && !lower_name.ends_with(".ufo.zip"))
    return Failure{kNotGlyphsOrUfoZip};
  WholeFile file = read_whole_file(path, kFontSizeLimit);
  if (file.status == WholeFile::Status::too_large) return Failure{kIntakeFontTooLarge};
  if (file.status != WholeFile::Status::ok) return Failure{kSelectedFontUnreadable};
  nlohmann::ordered_json payload = nlohmann::ordered_json::object();
  payload["name"] = name;
  payload["base64"] = encode_base64(file.bytes);
  payload["sourcePath"] = path_text(path);
  return payload;
}

platform::Result<nlohmann::ordered_json> choose_font_for_import(shell::App& app) {
  auto chosen = file_dialogs(app)->open_file(font_dialog_request(kImportFontTitle));
  if (!chosen) return nlohmann::ordered_json(nullptr);
  return font_import_payload(*chosen);
}

platform::Result<nlohmann::ordered_json> read_dropped_font(const std::string& path) {
  return font_import_payload(fs::path(path));
}

namespace {

// One engine inspection of a font sent in Base64, written into its own work
// folder under the sanitized name (default_name when that is empty).
platform::Result<std::string> inspect_posted_font(shell::App& app, const std::string& base64,
                                                  const std::string& file_name,
                                                  const char* default_name,
                                                  std::vector<std::string> operation,
                                                  const char* failure_text) {
  // Bad or oversized data is refused before a work folder exists.
  auto bytes = decode_base64(base64);
  if (!bytes) return Failure{kInspectionFontDataInvalid};
  if (!font_size_allowed(bytes->size())) return Failure{kIntakeFontTooLarge};
  auto work = WorkFolder::create(app, kInspectionWorkPrefix);
  if (!work) return Failure{kInspectionWorkspaceNotCreated};
  std::string input_name = sanitize_file_name(file_name);
  // "." and ".." would name the work folder itself or its parent, not a file inside it.
  if (input_name.empty() || input_name == "." || input_name == "..") input_name = default_name;
  const fs::path input = (*work)->path() / input_name;
  if (!write_whole_file(input, *bytes)) return Failure{kInspectionFontNotPrepared};

  // The work folder goes when `work` does, whatever the run's outcome.
  operation.insert(operation.begin() + 1, path_text(input));
  auto run = run_engine_once(app, operation);
  // The output is already held in run, so the folder can be released before the outcome is
  // examined.
  work->reset();
  if (!run) return Failure{run.error()};
  if (!run->success()) return Failure{engine_failure_text(*run, failure_text)};
  // The text later travels inside JSON, and nlohmann's dump throws by default on invalid UTF-8.
  if (!shell::valid_utf8(run->standard_output)) return Failure{kInspectorDataInvalid};
  return std::move(run->standard_output);
}

}  // namespace

platform::Result<std::string> inspect_local_binary(shell::App& app, const std::string& base64,
                                                   const std::string& file_name,
                                                   const std::string& selection) {
  // The input path is inserted after the first element, so the engine receives "inspect-binary",
  // the path, then the selection. The operation list must never be empty for that insertion to be
  // valid.
  return inspect_posted_font(app, base64, file_name, "font.otf", {"inspect-binary", selection},
                             kMasterNotInspected);
}

platform::Result<std::string> inspect_local_ufo(shell::App& app, const std::string& base64,
                                                const std::string& file_name) {
  return inspect_posted_font(app, base64, file_name, "font.ufo.zip", {"inspect-ufo"},
                             kUfoNotInspected);
}

}  // namespace tl::engine
