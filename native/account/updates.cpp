/*
 * Checks for a newer release, reports it to the page and carries an installation through download,
 * verification, install and relaunch, in that order. The work is done by the Updater service found
 * on the application; updater_settings supplies a callback that builds its settings from the
 * configuration. Commands asked for by the member throw a sentence on failure, whereas the check
 * at start stays silent.
 */
#include "account/updates.h"

#include "context/capability.h"
#include "engine/temp_folder.h"
#include "platform/runtime.h"
#include "shell/service_client.h"
#include "shell/windows.h"

namespace tl::account {

namespace {

using Ordered = nlohmann::ordered_json;

std::shared_ptr<platform::Updater> updater_of(shell::App& app) {
  auto updater = app.service<platform::Updater>();
  if (!updater) throw shell::CommandError(kUpdaterUnavailable);
  return updater;
}

// Two layers are unpacked: a failed check throws, while a successful one may still hold no
// release, which means the installed version is current.
std::optional<platform::UpdateRelease> newer_release(platform::Updater& updater) {
  auto release = updater.check();
  if (!release) throw shell::CommandError(release.error());
  return *release;
}

Ordered text_or_null(const std::optional<std::string>& text) {
  return text ? Ordered(*text) : Ordered(nullptr);
}

// Progress is optional: without a window the script is skipped and the installation goes on.
void evaluate(const platform::WindowPtr& window, const std::string& script) {
  if (window) window->eval(script);
}

}  // namespace

Ordered update_status_json(const std::string& installed,
                           const std::optional<platform::UpdateRelease>& release) {
  // All five members are present in either case, so the page can test `available` and finds null,
  // not a missing key, for what is unknown.
  Ordered o = Ordered::object();
  o["installedVersion"] = installed;
  o["available"] = release.has_value();
  o["version"] = release ? Ordered(release->version) : Ordered(nullptr);
  o["notes"] = release ? text_or_null(release->notes) : Ordered(nullptr);
  o["publishedAt"] = release ? text_or_null(release->published_at) : Ordered(nullptr);
  return o;
}

Ordered check_for_update(shell::App& app) {
  const std::string installed = app.config.version;
  auto updater = updater_of(app);
  return update_status_json(installed, newer_release(*updater));
}

void install_update_and_relaunch(shell::App& app, const platform::WindowPtr& window) {
  auto updater = updater_of(app);
  // The check is repeated here and does not rely on an earlier check_for_update, so what gets
  // installed is what the feed offers now.
  auto release = newer_release(*updater);
  if (!release) throw shell::CommandError(kAlreadyUpToDate);

  std::uint64_t received = 0;
  auto file = updater->download(*release, [&](std::uint64_t chunk, std::uint64_t total) {
    // The callback gets the size of each piece, while the page wants the running sum: pieces of
    // 1000 and 500 out of 4000 are reported as (1000,4000) and then (1500,4000).
    received += chunk;
    evaluate(window, "window.TL_UPDATE_PROGRESS?.(" + std::to_string(received) + "," +
                         std::to_string(total) + ")");
  });
  if (!file) throw shell::CommandError(file.error());
  // Waited for, so that the page shows the installation (and every progress
  // hook before it has run) before the process may end.
  if (window) window->eval_json("window.TL_UPDATE_INSTALLING?.()");

  // Must stay ahead of install, so that a file failing verification is never installed. It is
  // deleted before the throw, and the error code keeps a failed deletion from hiding the
  // verification's sentence.
  if (auto error = updater->verify(*release, *file)) {
    std::error_code ec;
    std::filesystem::remove(*file, ec);
    throw shell::CommandError(*error);
  }
  if (auto error = updater->install(*release, *file)) throw shell::CommandError(*error);
  // Reached only when install reported no error.
  updater->relaunch();
}

void check_update_at_start(shell::App& app) {
  auto updater = app.service<platform::Updater>();
  if (!updater) return;
  auto release = updater->check();
  // A failed check and the absence of a release are treated alike: no window opens and start-up is
  // not disturbed.
  if (!release || !*release) return;
  shell::open_update_window(app);
}

platform::UpdaterSettingsSource updater_settings(shell::App& app) {
  // The settings are built on each call, not at registration. The lambda holds the application by
  // reference, so the application must outlive it, and the same goes for the quit hook inside.
  return [&app]() -> platform::Result<platform::UpdaterSettings> {
    platform::UpdaterSettings settings;
    try {
      auto feed = context::update_feed(app.config);
      if (feed.endpoints.empty()) return platform::Failure{platform::kUpdateFeedUnavailable};
      // Only the first endpoint of the feed is used; the emptiness test above makes front() valid.
      settings.endpoint = feed.endpoints.front();
      settings.pubkey = feed.pubkey;
    } catch (const std::exception&) {
      // An exception while reading the feed becomes the same Failure as an empty feed, so the
      // caller has one kind of error to handle.
      return platform::Failure{platform::kUpdateFeedUnavailable};
    }
    settings.current_version = app.config.version;
    settings.user_agent = shell::kServiceUserAgent;
    settings.trusted_ca_files = shell::configured_authorities(app.config);
    auto temp = engine::private_temp_dir(app);
    if (!temp) return platform::Failure{temp.error()};
    settings.temp_dir = *temp;
    // The installation: the folder holding bin/ and share/tessolume/.
    settings.prefix = std::filesystem::path(app.paths.resources_dir).parent_path().parent_path();
    settings.quit = [&app] {
      // The quit is queued for the main thread instead of running on the caller's, and the shell
      // is looked up when the task runs, since it may be absent by then.
      platform::post_to_main([&app] {
        if (app.shell) app.shell->quit();
      });
    };
    return settings;
  };
}

void register_update_commands(shell::CommandTable& table) {
  table.add_async("check_for_update",
                  [](shell::CommandContext& c) -> Ordered { return check_for_update(c.app); });
  table.add_async("install_update_and_relaunch", [](shell::CommandContext& c) -> Ordered {
    install_update_and_relaunch(c.app, c.window);
    // Null stands for success; failures have already left as CommandError.
    return nullptr;
  });
}

}  // namespace tl::account
