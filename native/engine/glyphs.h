// The Glyphs integration: starting the Glyphs editor (Glyphs 4, else
// Glyphs 3) through the configured launcher, handing a source to the Glyphs
// plug-in's loopback service for its native components, and saving the
// plug-in archive that ships with the application.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "platform/result.h"
#include "shell/app.h"

namespace tl::engine {

inline constexpr const char* kGlyphsNotOpened = "Glyphs 3 or Glyphs 4 could not be opened.";
inline constexpr const char* kGlyphsNotOpenedBecause = "Glyphs 3 or Glyphs 4 could not be opened: ";
inline constexpr const char* kNoForeground = "Tessolume could not return to the foreground: ";
inline constexpr const char* kGlyphsSourceInvalid = "The local Glyphs source is invalid.";
inline constexpr const char* kGlyphsSourceInvalidSize = "The local Glyphs source has an invalid size.";
inline constexpr const char* kGlyphsPluginUnavailable =
    "Glyphs plug-in 0.3.23 did not become available locally.";
inline constexpr const char* kGlyphsProcessingFailed = "Local Glyphs processing failed: ";
inline constexpr const char* kGlyphsReplyUnreadable = "The Glyphs plug-in's reply could not be read.";
inline constexpr const char* kBundledPluginMissing =
    "The bundled Glyphs plug-in is unavailable. Reinstall Tessolume.";
inline constexpr const char* kPluginNotSaved = "The Glyphs plug-in could not be saved.";
inline constexpr const char* kSavePluginTitle = "Save Tessolume plug-in for Glyphs";
inline constexpr const char* kZipArchiveLabel = "ZIP archive";
inline constexpr const char* kPluginArchiveName = "Tessolume-Glyphs-Plugin.zip";

inline constexpr const char* kGlyphsPluginRoot = "http://127.0.0.1:47831";
inline constexpr const char* kGlyphsPluginVersion = "0.3.23";
inline constexpr int kGlyphsPluginProbes = 40;
inline constexpr std::chrono::milliseconds kGlyphsProbePause{500};
inline constexpr std::chrono::milliseconds kGlyphsLaunchPause{450};
inline constexpr std::chrono::seconds kGlyphsPluginTimeout{90};

// The setting "glyphsLauncher": the argument vectors that start Glyphs 4 and
// Glyphs 3, in that order. Product builds set none.
inline constexpr const char* kGlyphsLauncherSetting = "glyphsLauncher";

// How the Glyphs commands wait; tests replace the pause.
struct GlyphsTiming {
  std::function<void(std::chrono::milliseconds)> pause;
  static GlyphsTiming real();
};

// Starts or brings forward Glyphs 4, else Glyphs 3, then takes the
// foreground back for window "main". Nothing on success, else the sentence.
std::optional<std::string> launch_glyphs(shell::App& app, const GlyphsTiming& timing = GlyphsTiming::real());

// The source (standard Base64) processed by the plug-in, in standard Base64.
platform::Result<std::string> prepare_glyphs_preview(shell::App& app, const std::string& base64,
                                                     const std::string& file_name,
                                                     const std::string& master,
                                                     const GlyphsTiming& timing = GlyphsTiming::real());

// Copies the bundled plug-in archive where the designer chooses: true when
// saved, false when the dialog was dismissed.
platform::Result<bool> save_bundled_glyphs_plugin(shell::App& app);

// Whether a text holds a control character (U+0000–U+001F, U+007F): such a
// text never goes into a request header.
bool has_control_character(const std::string& text);

}  // namespace tl::engine
