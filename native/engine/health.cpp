/*
 * Runs the engine's "health" operation, reads its JSON record strictly and stores availability and
 * a label in the shared account status.
 */
#include "engine/health.h"

#include <utility>

#include "engine/command.h"
#include "shell/account_status.h"
#include "shell/strict_json.h"

namespace tl::engine {

std::optional<EngineHealth> read_engine_health(std::string_view output) {
  return shell::read_strict_object<EngineHealth>(output, [](const shell::StrictObject& record) {
    return EngineHealth{record.boolean("ok"), record.text("engine"), record.text("python")};
  });
}

std::string engine_label(const EngineHealth& health) {
  return health.engine + " \xC2\xB7 Python " + health.python;
}

void detect_local_engine(shell::App& app) {
  // Starts as the failure verdict, so a failed run or unreadable record needs no branch of its
  // own.
  std::pair<bool, std::string> verdict{false, kEngineUnavailable};
  auto run = run_engine_once(app, {"health"});
  if (run && run->success()) {
    // A readable record with ok false still stores its label.
    if (auto health = read_engine_health(run->standard_output))
      verdict = {health->ok, engine_label(*health)};
  }
  // Locked after the run, so the status is not held while the engine works.
  auto status = app.state<shell::AppState>().lock();
  if (!status) return;
  (*status)->local_engine_available = verdict.first;
  (*status)->local_engine_version = verdict.second;
}

}  // namespace tl::engine
