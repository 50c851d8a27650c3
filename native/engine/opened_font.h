// The pending opened font: the one font that an open (Open Font or a project
// open) leaves for the editor page, the generation counter that lets only the
// newest open store its font, and the page's take and acknowledge steps.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/states.h"
#include "shell/app.h"

namespace tl::engine {

struct PendingFont {
  std::uint64_t generation = 0;
  std::optional<std::string> local_project_id;
  std::string name;
  std::string bytes;
  std::string detected_format;
  std::string content_signature;
  std::string source_sha256;
  std::optional<std::string> inspection_json;
  std::optional<std::string> inspection_endpoint;
  std::optional<std::string> project_state_json;
  std::optional<std::string> source_path;
};

// Raised once by every font open (sequentially consistent); 0 at start.
extern std::atomic<std::uint64_t> OPEN_FONT_GENERATION;

// This open's generation: the counter after its increment.
std::uint64_t begin_font_open();
// True while no newer open has started since `generation`.
bool font_open_current(std::uint64_t generation);

// "glyphs", "ufo", "otf", "ttf" or "unknown" by the lower-cased file name.
std::string detected_font_format(std::string_view file_name);
// "otf", "ttf", "zip", "glyphs-text" or "unknown" by the first bytes.
std::string content_signature(std::string_view bytes);

// The engine inspection that an opened font gets, and the service endpoint
// its result is for.
struct FontInspection {
  const char* operation;
  const char* endpoint;
};
// By the file name in any letter case: a UFO ZIP ("inspect-ufo") or an OTF or
// TTF ("inspect-binary"); nothing for other fonts.
std::optional<FontInspection> font_inspection_for(std::string_view file_name);
// The engine's whole output for `inspection` of the file at `path`, when it
// ran, exited with 0 and wrote UTF-8 text.
std::optional<std::string> run_font_inspection(shell::App& app, const FontInspection& inspection,
                                               const std::filesystem::path& path);

// Empties the pending font (nothing happens when its lock is poisoned).
void clear_pending_font(PendingFontState& state);
// Stores `font` in place of whatever is pending, unless an open newer than
// `font.generation` has started (checked under the lock): then nothing is
// stored and the answer is false. A poisoned lock stores nothing and answers
// true, so the open still goes on.
bool store_pending_font(PendingFontState& state, PendingFont font);

// The OpenedFontPayload of the pending font (its thirteen keys in order), or
// null when nothing is pending or the lock is poisoned.
nlohmann::ordered_json take_opened_font(PendingFontState& state);
// Clears the pending font when its project identifier matches `project_id`
// (both absent, or equal texts).
void acknowledge_opened_font(PendingFontState& state,
                             const std::optional<std::string>& project_id);

}  // namespace tl::engine
