// The commands that change a local project on disk: the font save, the
// editing-state save and the dismissal of a registry warning.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/result.h"
#include "platform/webview.h"
#include "projects/store.h"
#include "shell/app.h"

namespace tl::projects {

inline constexpr const char* kProjectDataInvalid = "The local project data is invalid.";
inline constexpr const char* kFontTooLarge = "The font is too large.";
inline constexpr const char* kProjectFolderNotCreated = "The project folder could not be created.";
inline constexpr const char* kProjectNotSaved = "The local project could not be saved.";
inline constexpr const char* kMetadataNotSaved = "The project metadata could not be saved.";
inline constexpr const char* kStateInvalid = "The local project state is invalid.";
inline constexpr const char* kStateNotSaved = "The local project state could not be saved.";
inline constexpr const char* kMetadataNotUpdated = "The project metadata could not be updated.";

struct SaveProjectRequest {
  std::optional<std::string> project_id;
  std::string name;
  std::string base64;
  std::optional<std::uint32_t> master_count;
  std::optional<std::string> original_source_path;
};

// Stores the font as a new project or the new font of an existing one, then
// publishes a changed font and records the load. `window` gives the
// session cookies. Answers the record after the registry merge.
platform::Result<LocalProjectSummary> save_local_project(shell::App& app,
                                                         const platform::WindowPtr& window,
                                                         const SaveProjectRequest& request);

// Stores the editor session as state.json and counts a change in the
// metadata. Nothing on success, else the error sentence.
std::optional<std::string> save_local_project_state(shell::App& app, const std::string& project_id,
                                                    const std::string& state_json,
                                                    std::optional<std::uint32_t> master_count);

// Hides the project's registry warning up to `remote_revision` (at least 1).
std::optional<std::string> dismiss_project_warning(shell::App& app, const std::string& project_id,
                                                   std::uint64_t remote_revision);

}  // namespace tl::projects
