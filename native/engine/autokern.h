// Autokern runs: the command behind every Autokern request of the editor.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/result.h"
#include "shell/app.h"

namespace tl::engine {

inline constexpr const char* kAutokernCacheFolder = "tessolume-autokern-cache";

inline constexpr const char* kAutokernDataInvalid = "The Autokern pair data is invalid.";
inline constexpr const char* kAutokernCacheUnavailable = "Could not create the local Autokern cache.";
inline constexpr const char* kAutokernCacheIdInvalid =
    "TL_AUTOKERN_CACHE_MISS: The cached local font identifier is invalid.";
inline constexpr const char* kAutokernCacheGone =
    "TL_AUTOKERN_CACHE_MISS: The cached local font is no longer available.";
inline constexpr const char* kAutokernFontDataInvalid = "The local font data is invalid.";
inline constexpr const char* kAutokernFontTooLarge = "The font is too large for local Autokern.";
inline constexpr const char* kAutokernCacheWriteFailed = "Could not cache the local font.";
inline constexpr const char* kAutokernInvalidData = "Local Autokern returned invalid data.";
inline constexpr const char* kAutokernFallbackUnprepared = "Could not prepare the local Autokern fallback.";
inline constexpr const char* kAutokernFallbackNote =
    "[Tessolume Autokern] persistent worker failed; using fallback: ";

// The arguments of one request, as the page sends them.
struct LocalAutokernRequest {
  std::optional<std::string> base64;    // the font's bytes; absent or empty: `font_key` names it
  std::optional<std::string> font_key;  // a font cached by an earlier request
  std::string file_name;                // only its extension is used
  std::string master;
  std::string data;                     // JSON text of the pair data
};

// The cache file's extension for a page's file name: the text after the last
// dot of the sanitised name when that dot is not its first character, else
// "font".
std::string autokern_cache_extension(const std::string& file_name);

// The autokern cache is kept at most this large: files are removed oldest
// first (by the time they were written) once they add up to more.
inline constexpr std::uint64_t kAutokernCacheLimit = 256ull * 1024 * 1024;

// Removes the oldest files of the autokern cache folder until
// what is left adds up to at most `limit` bytes; `keep` (the font a request
// is about to use) is never removed. Gives the number of files removed.
std::size_t trim_autokern_cache(shell::App& app, std::uint64_t limit = kAutokernCacheLimit,
                                const std::filesystem::path& keep = {});

// The engine's result object with `fontId` and `localRuntime` set, as compact
// JSON text, or one error sentence.
platform::Result<std::string> run_local_autokern(shell::App& app, const LocalAutokernRequest& request);

}  // namespace tl::engine
