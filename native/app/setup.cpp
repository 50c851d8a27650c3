#include "app/setup.h"

#include "account/updates.h"
#include "engine/autokern.h"
#include "engine/health.h"
#include "engine/workers.h"
#include "pairs/adjustments.h"
#include "platform/runtime.h"
#include "projects/store.h"

namespace tl::app {

std::optional<std::string> setup_application(shell::App& app) {
  // 1. The adjusted-pairs settings file, before anything else: when it cannot
  //    be made sure of, start-up stops with its sentence.
  if (auto settings = pairs::ensure_pair_adjustments_file(app); !settings)
    return settings.error();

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
