#include "app/setup.h"

#include "engine/health.h"
#include "engine/workers.h"
#include "pairs/adjustments.h"
#include "platform/runtime.h"
#include "shell/windows.h"

namespace tl::app {

namespace {

// The start-up update check: asks the application updater whether the feed
// offers a newer release and, when it does, shows the window "update-info".
// Every failure is silent.
void check_update_at_start(shell::App& app) {
  // UPDATER: ask the application updater here whether the feed offers a
  // release newer than the running version. Until it exists, the check finds
  // no update and nothing opens.
  const bool newer_release = false;
  if (!newer_release) return;
  shell::open_update_window(app);
}

}  // namespace

std::optional<std::string> setup_application(shell::App& app) {
  // 1. The adjusted-pairs settings file, before anything else: when it cannot
  //    be made sure of, start-up stops with its sentence.
  if (auto settings = pairs::ensure_pair_adjustments_file(app); !settings)
    return settings.error();

  // 2.–4. Start the autokern worker ahead of its first use; a failure is
  //    only logged.
  engine::prewarm_persistent_autokern(app);

  // 5. The engine probe and the update check, not awaited.
  platform::spawn([&app] { engine::detect_local_engine(app); });
  platform::spawn([&app] { check_update_at_start(app); });
  return std::nullopt;
}

}  // namespace tl::app
