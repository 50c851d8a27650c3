/*
 * Keeps the one font waiting to be shown by the editor, and recognises font formats by name and by
 * content. An open takes a generation number, clears the held font and later stores its own, which
 * is refused if a newer open has begun. The editor's side reads the font as JSON without removing
 * it, then acknowledges it by project id to release it. The held font is reached under the state's
 * lock, while the generation is a separate atomic counter.
 */
#include "engine/opened_font.h"

#include <filesystem>
#include <system_error>

#include "engine/bytes.h"
#include "engine/command.h"
#include "shell/utf8.h"

namespace tl::engine {

std::atomic<std::uint64_t> OPEN_FONT_GENERATION{0};

namespace {

nlohmann::ordered_json optional_json(const std::optional<std::string>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

bool regular_file(const std::optional<std::string>& path) {
  std::error_code ec;
  // The error_code overload turns a lookup error into false instead of an exception.
  return path && std::filesystem::is_regular_file(*path, ec);
}

}  // namespace

// fetch_add returns the old value, so a counter at 4 gives this open 5. Being atomic, it gives two
// simultaneous opens different numbers.
std::uint64_t begin_font_open() { return OPEN_FONT_GENERATION.fetch_add(1) + 1; }

bool font_open_current(std::uint64_t generation) { return OPEN_FONT_GENERATION.load() == generation; }

std::string detected_font_format(std::string_view file_name) {
  const std::string name = shell::ascii_lowercase(file_name);
  if (name.ends_with(".glyphs")) return "glyphs";
  // The full ".ufo.zip" ending is required; a plain "Sans.zip" is "unknown".
  if (name.ends_with(".ufo.zip")) return "ufo";
  if (name.ends_with(".otf")) return "otf";
  if (name.ends_with(".ttf")) return "ttf";
  return "unknown";
}

std::optional<FontInspection> font_inspection_for(std::string_view file_name) {
  const std::string name = shell::ascii_lowercase(file_name);
  if (name.ends_with(".ufo.zip")) return FontInspection{"inspect-ufo", "inspect-ufo.php"};
  if (name.ends_with(".otf") || name.ends_with(".ttf"))
    return FontInspection{"inspect-binary", "inspect-binary-font.php"};
  return std::nullopt;
}

std::optional<std::string> run_font_inspection(shell::App& app, const FontInspection& inspection,
                                               const std::filesystem::path& path) {
  auto run = run_engine_once(app, {inspection.operation, path_text(path)});
  // Every kind of failure becomes "no inspection", so the font can still be opened without one.
  if (!run || !run->success() || !shell::valid_utf8(run->standard_output)) return std::nullopt;
  return std::move(run->standard_output);
}

std::string content_signature(std::string_view bytes) {
  if (bytes.size() >= 4) {
    std::string_view head = bytes.substr(0, 4);
    if (head == "OTTO") return "otf";
    // The explicit length is needed because the literal begins with a zero byte and would
    // otherwise be read as an empty text.
    if (head == std::string_view("\x00\x01\x00\x00", 4) || head == "true") return "ttf";
    if (head == std::string_view("PK\x03\x04", 4)) return "zip";
  }
  // Only the very first byte counts, so leading white space before the brace gives "unknown".
  if (!bytes.empty() && bytes[0] == '{') return "glyphs-text";
  return "unknown";
}

void clear_pending_font(PendingFontState& state) {
  if (auto held = state.lock()) (**held).reset();
}

// False means only that a newer open has begun; a state that cannot be locked drops the font yet
// answers true.
bool store_pending_font(PendingFontState& state, PendingFont font) {
  auto held = state.lock();
  if (!held) return true;
  // Checked while holding the lock. A newer open raises the generation before it clears, so an
  // older font is either refused here or stored first and then cleared.
  if (!font_open_current(font.generation)) return false;
  **held = std::make_shared<PendingFont>(std::move(font));
  return true;
}

nlohmann::ordered_json take_opened_font(PendingFontState& state) {
  std::shared_ptr<PendingFont> font;
  {
    auto held = state.lock();
    if (!held) return nullptr;
    // Copies the shared pointer, not the font's bytes, so the lock is held briefly.
    font = **held;
  }
  // The record is never changed in place (a new open stores a new one), so
  // the copy taken under the lock can be encoded after releasing it.
  if (!font) return nullptr;
  nlohmann::ordered_json payload = nlohmann::ordered_json::object();
  payload["openGeneration"] = font->generation;
  payload["localProjectId"] = optional_json(font->local_project_id);
  payload["name"] = font->name;
  payload["base64"] = encode_base64(font->bytes);
  payload["inspectionJson"] = optional_json(font->inspection_json);
  payload["inspectionEndpoint"] = optional_json(font->inspection_endpoint);
  payload["projectStateJson"] = optional_json(font->project_state_json);
  // Looked up at each call, so a source file deleted since the open gives false.
  payload["liveSyncAvailable"] = regular_file(font->source_path);
  payload["sourcePath"] = optional_json(font->source_path);
  payload["detectedFormat"] = font->detected_format;
  payload["contentSignature"] = font->content_signature;
  // The size of the raw bytes, not of the Base64 text.
  payload["sourceSize"] = font->bytes.size();
  payload["sourceSha256"] = font->source_sha256;
  return payload;
}

void acknowledge_opened_font(PendingFontState& state, const std::optional<std::string>& project_id) {
  auto held = state.lock();
  if (!held) return;
  auto& font = **held;
  // A late acknowledgement for an earlier font carries another id and leaves the newer font in
  // place.
  if (font && font->local_project_id == project_id) font.reset();
}

}  // namespace tl::engine
