/*
 * Binds the page's command names to the project functions and offers two services to other
 * subsystems. Each handler reads its arguments by their JSON names, calls one function with the
 * app and, where needed, the window, and turns the result into JSON. Errors come back from those
 * functions as values; the two helpers here turn them into a thrown CommandError, so a handler's
 * return value is always a success.
 */
#include "projects/register.h"

#include "engine/preview.h"

#include "projects/diagnostics.h"
#include "projects/live_sync.h"
#include "projects/load_history.h"
#include "projects/open.h"
#include "projects/reconcile.h"
#include "projects/save.h"
#include "projects/store.h"
#include "session/sign_in.h"

namespace tl::projects {

namespace {

using shell::CommandContext;
using shell::CommandError;
using shell::Json;

using OrderedJson = nlohmann::ordered_json;

// For functions that answer only with an error: an empty optional becomes JSON null, and a
// sentence is thrown.
Json null_or_error(const std::optional<std::string>& error) {
  if (error) throw CommandError(*error);
  return nullptr;
}

// The result is taken by value and its content moved out, so a list of projects is not copied on
// its way to the JSON.
template <typename T>
T value_or_error(platform::Result<T> result) {
  if (!result) throw CommandError(result.error());
  return std::move(*result);
}

}  // namespace

void register_commands(shell::CommandTable& table) {
  // Records answer with their keys in their fixed order.
  table.add_main("list_local_projects", [](CommandContext& c) -> OrderedJson {
    OrderedJson rows = OrderedJson::array();
    // The helper returns the list by value, and the loop keeps that temporary alive until its last
    // pass.
    for (const auto& project : value_or_error(list_local_projects(c.app)))
      rows.push_back(local_project_json(project));
    return rows;
  });

  table.add_async("save_local_project", [](CommandContext& c) -> OrderedJson {
    SaveProjectRequest request;
    request.project_id = c.args.optional_text("projectId");
    request.name = c.args.text("name");
    request.base64 = c.args.text("base64");
    request.master_count = c.args.optional_u32("masterCount");
    request.original_source_path = c.args.optional_text("originalSourcePath");
    // The optional fields stay empty when the page leaves them out, so the save can tell a missing
    // value from a given one.
    auto saved = value_or_error(save_local_project(c.app, c.window, request));
    return local_project_json(saved);
  });

  table.add_main("save_local_project_state", [](CommandContext& c) -> Json {
    auto project_id = c.args.text("projectId");
    auto state_json = c.args.text("stateJson");
    auto master_count = c.args.optional_u32("masterCount");
    return null_or_error(save_local_project_state(c.app, project_id, state_json, master_count));
  });

  table.add_main("dismiss_project_warning", [](CommandContext& c) -> Json {
    auto project_id = c.args.text("projectId");
    auto remote_revision = c.args.u64("remoteRevision");
    return null_or_error(dismiss_project_warning(c.app, project_id, remote_revision));
  });

  table.add_async("open_local_project", [](CommandContext& c) -> Json {
    auto project_id = c.args.text("projectId");
    // The page gets null both for a finished open and for one overtaken by a newer open.
    return null_or_error(open_local_project(c.app, project_id));
  });

  table.add_async("list_account_projects", [](CommandContext& c) -> OrderedJson {
    return workspace_json(value_or_error(list_account_projects(c.app, c.window)));
  });

  table.add_async("publish_local_project_revision", [](CommandContext& c) -> Json {
    auto project_id = c.args.text("projectId");
    // The answer is the bare revision number, not an object.
    return value_or_error(publish_local_project_revision(c.app, c.window, project_id));
  });

  table.add_async("delete_local_project", [](CommandContext& c) -> Json {
    auto project_id = c.args.text("projectId");
    return null_or_error(delete_local_project(c.app, c.window, project_id));
  });

  table.add_async("project_sync_diagnostics", [](CommandContext& c) -> Json {
    return value_or_error(project_sync_diagnostics(c.app, c.window));
  });

  table.add_main("live_sync_snapshot", [](CommandContext& c) -> OrderedJson {
    auto project_id = c.args.text("projectId");
    auto known_signature = c.args.optional_text("knownSignature");
    return live_sync_snapshot_json(
        value_or_error(live_sync_snapshot(c.app, project_id, known_signature)));
  });

  table.add_async("choose_live_sync_source", [](CommandContext& c) -> OrderedJson {
    auto project_id = c.args.text("projectId");
    auto chosen = value_or_error(choose_live_sync_source(c.app, project_id));
    // An empty choice is not an error: the page gets null instead of a snapshot.
    if (!chosen) return nullptr;
    return live_sync_snapshot_json(*chosen);
  });

  table.add_async("list_load_history", [](CommandContext& c) -> OrderedJson {
    return load_history_json(value_or_error(list_load_history(c.app, c.window)));
  });
}

// Both services are handed over as callables, so the sign-in and engine code can use them without
// calling this subsystem by name.
void provide_services(shell::App& app) {
  app.provide(std::make_shared<session::PostSignInReconciliation>(session::PostSignInReconciliation{
      [](shell::App& app, const platform::WindowPtr& window) -> std::optional<std::string> {
        // Only success or the error sentence is passed on; the reconciled lists are dropped, since
        // their lasting effect is in the registry and the stored metadata.
        auto reconciled = reconcile_project_registry(app, window);
        if (reconciled) return std::nullopt;
        return reconciled.error();
      }}));
  // The engine's project preview cache lives in the project's folder.
  app.provide(std::make_shared<engine::ProjectsFolder>(engine::ProjectsFolder{projects_directory}));
}

}  // namespace tl::projects
