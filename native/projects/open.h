// Project open: the saved project becomes the pending opened font and the
// main window goes to the editor.
#pragma once

#include <optional>
#include <string>

#include "shell/app.h"

namespace tl::projects {

inline constexpr const char* kOpenMetadataMissing = "Project metadata was not found.";
inline constexpr const char* kOpenMetadataInvalid = "Project metadata is invalid.";
inline constexpr const char* kOpenFontMissing = "The project font was not found.";
inline constexpr const char* kOpenInspectionFailed =
    "The local font inspector could not read this project.";
inline constexpr const char* kEditorPage = "editor.html?desktop_local=1";

// Nothing both when the project was opened and when a newer open overtook
// this one; else the error sentence. Never changes the project's files.
std::optional<std::string> open_local_project(shell::App& app, const std::string& project_id);

}  // namespace tl::projects
