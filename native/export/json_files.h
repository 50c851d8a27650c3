// JSON documents saved and loaded through the native file dialogs, and the
// clipboard's text for pasted kerning pairs.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/result.h"
#include "shell/app.h"
#include "shell/commands.h"

namespace tl::exporting {

inline constexpr std::size_t kJsonDocumentLimit = 10485760;  // bytes

inline constexpr const char* kSaveJsonTitle = "Save JSON";
inline constexpr const char* kLoadJsonTitle = "Load JSON";
inline constexpr const char* kJsonFilterLabel = "JSON document";

inline constexpr const char* kJsonTooLarge = "The JSON document is too large.";
inline constexpr const char* kJsonInvalid = "The JSON document is invalid.";
inline constexpr const char* kJsonNotSaved = "The JSON document could not be saved at that location.";
inline constexpr const char* kJsonNotRead = "The JSON document could not be read.";
inline constexpr const char* kJsonNotUtf8 = "The JSON document is not valid UTF-8.";

inline constexpr const char* kClipboardNotText = "The clipboard does not contain valid text.";
inline constexpr const char* kClipboardNotRead = "Could not read the clipboard.";

// The file name the save dialog proposes for `suggested_name`: cleaned by
// shell::sanitize_suggested_name; kept when it ends in ".json" (any case),
// else its trailing dots removed and ".json" appended.
std::string proposed_json_name(const std::string& suggested_name);

// Checks `contents` (size, then JSON), shows the "Save JSON" dialog and
// replaces the chosen file with `contents` atomically. True when written,
// false when dismissed; a failure throws CommandError with its sentence.
bool save_json_file(shell::App& app, const std::string& suggested_name, const std::string& contents);

// Shows the "Load JSON" dialog and answers the chosen file's text unchanged,
// nothing when dismissed; a failure throws CommandError with its sentence.
std::optional<std::string> load_json_file(shell::App& app);

// The clipboard's text exactly as offered ("" when it holds no text); main
// thread. A failure throws CommandError with its sentence.
std::string read_text_clipboard(shell::App& app);

void register_json_file_commands(shell::CommandTable& table);

}  // namespace tl::exporting
