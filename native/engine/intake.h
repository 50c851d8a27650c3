// Font intake: the Open Font flow (dialog, inspection, pending font, the
// editor), the projects page's import dialog and dropped files, and the
// inspection of one master of a compiled font sent by a page.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/dialogs.h"
#include "platform/result.h"
#include "shell/app.h"

namespace tl::engine {

inline constexpr const char* kOpenFontTitle = "Open Font";
inline constexpr const char* kImportFontTitle = "Import Font";
inline constexpr const char* kFontFilesLabel = "Font files";
inline constexpr const char* kEditorPage = "editor.html?desktop_local=1";

inline constexpr const char* kUncompressedUfo =
    "This is an uncompressed .ufo package. Compress it as a ZIP named “font-name.ufo.zip” before "
    "importing it into Tessolume.";
inline constexpr const char* kNotGlyphsOrUfoZip = "Choose a Glyphs or UFO ZIP file.";
inline constexpr const char* kSelectedFontUnreadable = "The selected font could not be read.";
inline constexpr const char* kIntakeFontTooLarge = "The font is too large.";

inline constexpr const char* kInspectionFontDataInvalid = "The local font data is invalid.";
inline constexpr const char* kInspectionWorkspaceNotCreated =
    "Could not create the local inspection workspace.";
inline constexpr const char* kInspectionFontNotPrepared = "Could not prepare the local font.";
inline constexpr const char* kInspectorDataInvalid = "The local inspector returned invalid data.";
inline constexpr const char* kMasterNotInspected = "The selected master could not be inspected.";
inline constexpr const char* kUfoNotInspected = "The UFO could not be inspected.";

// The open dialog of fonts: "Font files" with ".glyphs", ".ufo" and ".zip".
platform::FileDialogRequest font_dialog_request(const std::string& title);

// The dialogs the application provides (the GTK ones when none is).
std::shared_ptr<platform::FileDialogs> file_dialogs(shell::App& app);

// The page command and the menu item: starts choose_and_inspect_font on the
// runtime and returns at once.
void choose_font(shell::App& app);

// The Open Font flow: the dialog, the compress alert for a .ufo package,
// a new generation, the cleared pending font, the inspection (a failure
// only leaves no inspection), the pending font when this open is still the
// newest, and window "main" on the editor. Silent on every failure.
void choose_and_inspect_font(shell::App& app);

// The FontImportPayload {name, base64, sourcePath} of a .glyphs or .ufo.zip
// file of at most 110 MiB, or one sentence.
platform::Result<nlohmann::ordered_json> font_import_payload(const std::filesystem::path& path);

// The "Import Font" dialog's file as a FontImportPayload; null when
// dismissed.
platform::Result<nlohmann::ordered_json> choose_font_for_import(shell::App& app);

// A dropped file as a FontImportPayload.
platform::Result<nlohmann::ordered_json> read_dropped_font(const std::string& path);

// The engine's inspection ("inspect-binary") of one master of a compiled
// font sent in Base64, as the engine's text, or one sentence.
platform::Result<std::string> inspect_local_binary(shell::App& app, const std::string& base64,
                                                   const std::string& file_name,
                                                   const std::string& selection);

// The engine's inspection ("inspect-ufo") of a zipped UFO sent in Base64, as
// the engine's text, or one sentence.
platform::Result<std::string> inspect_local_ufo(shell::App& app, const std::string& base64,
                                                const std::string& file_name);

}  // namespace tl::engine
