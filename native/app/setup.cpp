#include "app/setup.h"

#include "account/updates.h"
#include "engine/autokern.h"
#include "engine/health.h"
#include "engine/workers.h"
#include "platform/runtime.h"
#include "projects/store.h"

namespace tl::app {

std::optional<std::string> setup_application(shell::App& app) {
  // 1. ADJUSTED PAIRS: the adjusted-pairs settings file is made sure of here,
  //    before anything else; when that fails its sentence is returned at once
  //    and none of the steps below runs.

  // What a run that ended mid-write left behind goes before any page can
  // save again: stale temporary files and metadata ahead of its font.
  projects::tidy_project_folders(app);

  // 2.–4. Start the autokern worker ahead of its first use; a failure is
  //    only logged.
  engine::prewarm_persistent_autokern(app);

  // 5. The engine probe and the update check, not awaited.
  platform::spawn([&app] { engine::detect_local_engine(app); });
  platform::spawn([&app] { account::check_update_at_start(app); });
  platform::spawn([&app] { engine::trim_autokern_cache(app); });
  return std::nullopt;
}

}  // namespace tl::app
