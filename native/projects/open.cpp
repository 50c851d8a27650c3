/*
 * Turns a saved project's folder into the engine's pending opened font and then loads the editor
 * page in the main window. The id is put in canonical form before it becomes a folder name, and
 * the metadata, font bytes, inspection and saved state are gathered into one PendingFont. A
 * generation number taken at the start decides whether this open may still deliver its result.
 */
#include "projects/open.h"

#include <system_error>

#include "engine/bytes.h"
#include "engine/opened_font.h"
#include "projects/store.h"
#include "shell/windows.h"
#include "shell/utf8.h"

namespace tl::projects {

std::optional<std::string> open_local_project(shell::App& app, const std::string& given_id) {
  const auto canonical = canonical_project_id(given_id);
  if (!canonical) return kInvalidProjectId;
  const std::string& project_id = *canonical;
  auto& pending = app.state<engine::PendingFontState>();
  // The generation is taken and the old pending font cleared before any reading, so an open that
  // fails later does not bring the earlier font back.
  const std::uint64_t generation = engine::begin_font_open();
  engine::clear_pending_font(pending);

  auto projects = projects_directory(app);
  if (!projects) return projects.error();
  const fs::path folder = *projects / project_id;
  auto read = read_project_in_folder(*projects, project_id);
  if (read.status == ProjectRead::Status::missing) return kOpenMetadataMissing;
  if (!read.project) return kOpenMetadataInvalid;
  const LocalProjectSummary& project = *read.project;
  auto bytes = read_file_bytes(folder / kSourceFile);
  if (!bytes) return kOpenFontMissing;

  engine::PendingFont font;
  if (auto inspection = engine::font_inspection_for(project.name)) {
    font.inspection_json = engine::run_font_inspection(app, *inspection, folder / kSourceFile);
    if (!font.inspection_json) return kOpenInspectionFailed;
    font.inspection_endpoint = inspection->endpoint;
  }
  // An open overtaken during the reads or the inspection ends here quietly, before the hashes are
  // computed.
  if (!engine::font_open_current(generation)) return std::nullopt;

  font.generation = generation;
  font.local_project_id = project.id;
  font.name = project.name;
  font.detected_format = engine::detected_font_format(project.name);
  font.content_signature = engine::content_signature(*bytes);
  font.source_sha256 = engine::sha256_hex(*bytes);
  font.bytes = std::move(*bytes);
  // A state file that is missing or not valid UTF-8 is left out, and the font still opens.
  if (auto state = read_file_bytes(folder / kStateFile); state && shell::valid_utf8(*state))
    font.project_state_json = std::move(*state);
  std::error_code ec;
  if (project.original_source_path && fs::is_regular_file(*project.original_source_path, ec))
    font.source_path = project.original_source_path;
  if (!engine::store_pending_font(pending, std::move(font))) return std::nullopt;

  if (auto main = app.window(shell::kMainWindow))
    if (auto address = shell::page_address(kEditorPage)) main->load(*address);
  return std::nullopt;
}

}  // namespace tl::projects
