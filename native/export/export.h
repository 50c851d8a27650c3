// Export of the working copy: the page's font and metadata handed to the
// engine's "export" operation in a work folder of their own, and the file it
// writes given back in Base64.
#pragma once

#include <optional>
#include <string>

#include "platform/result.h"
#include "shell/app.h"

namespace tl::exporting {

inline constexpr const char* kExportFontDataInvalid = "The local font data is invalid.";
inline constexpr const char* kExportFontTooLarge = "The font is too large to export.";
inline constexpr const char* kExportFormatUnsupported = "Unsupported export format.";
inline constexpr const char* kExportMetadataInvalid = "The export metadata is invalid.";
inline constexpr const char* kExportWorkspaceNotCreated = "Could not create the local export workspace.";
inline constexpr const char* kExportNotPrepared = "Could not prepare the local export.";
inline constexpr const char* kExportFailed = "The local font export failed.";
inline constexpr const char* kExportNotCreated = "The exported font was not created.";

inline constexpr const char* kExportWorkPrefix = "tessolume-export-";
// The input font goes into a folder of its own inside the work folder, so
// that no input name ("font.glyphs", "metadata.json", …) meets the metadata
// or the output.
inline constexpr const char* kExportInputFolder = "input";

struct LocalExportRequest {
  std::string base64;
  std::string file_name;
  std::string metadata;
  std::string format;  // "glyphs" or "ufo"
  bool prepare = false;
  bool allow_omissions = false;
  std::optional<std::string> project_id;  // accepted, not used
};

// The exported file in standard Base64, or one sentence (or the engine's
// own text; a refusal over corrupt glyphs carries its omission report line).
// The work folder is gone when this returns.
platform::Result<std::string> run_local_export(shell::App& app, const LocalExportRequest& request);

}  // namespace tl::exporting
