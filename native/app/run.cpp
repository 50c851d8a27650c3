/*
 * Assembles the application and hands the main thread to the event loop. States, services and
 * commands are registered first; then the context is built on a helper thread, and its
 * configuration is copied into the one App object before the menu is built and the loop starts.
 * The hooks reach that object and the command table as statics, so both stay valid for as long as
 * the loop runs. A context that cannot be built ends the process with status 101, a failed setup
 * step with 1.
 */
#include "app/run.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>

#include "account/register.h"
#include "account/updates.h"
#include "app/setup.h"
#include "backup/register.h"
#include "engine/intake.h"
#include "engine/register.h"
#include "engine/states.h"
#include "export/register.h"
#include "pairs/register.h"
#include "pairs/states.h"
#include "platform/clipboard.h"
#include "platform/dialogs.h"
#include "platform/process.h"
#include "platform/runtime.h"
#include "platform/updater/updater.h"
#include "platform/url_opener.h"
#include "platform/webview.h"
#include "projects/register.h"
#include "projects/store.h"
#include "session/register.h"
#include "shell/account_status.h"
#include "shell/app.h"
#include "shell/commands.h"
#include "shell/keychain.h"
#include "shell/menu.h"
#include "shell/navigation.h"
#include "shell/register.h"

namespace tl::app {
namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;

// Shared with the helper thread. It lives on the caller's stack, which works because the caller
// joins the thread before it reads the result or returns.
struct ContextJob {
  const ContextBuilder* build;
  std::optional<context::AppContext> context;
  std::string error;
};

void* build_context_thread(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  // An exception that left a thread function would terminate the process, so it is kept as text;
  // context then stays empty, which is what the caller tests.
  try {
    job->context = (*job->build)();
  } catch (const std::exception& e) {
    job->error = e.what();
  } catch (...) {
    job->error = "unknown failure";
  }
  return nullptr;
}

// Builds the context on a named thread with an 8 MiB stack and waits for it.
std::optional<context::AppContext> build_context_on_thread(const ContextBuilder& build) {
  ContextJob job{&build, std::nullopt, {}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, build_context_thread, &job);
  pthread_attr_destroy(&attr);
  // The pthread functions return the error number instead of setting errno, hence strerror(rc).
  if (rc != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(rc));
    std::exit(101);
  }
  pthread_setname_np(thread, "tl-context");
  pthread_join(thread, nullptr);
  if (!job.context) {
    std::fprintf(stderr, "The application context failed during its creation: %s\n",
                 job.error.c_str());
    return std::nullopt;
  }
  return job.context;
}

}  // namespace

// The function converts to a ContextBuilder, so this calls the overload below and not itself.
int run() { return run(context::build_app_context); }

int run(const ContextBuilder& build_context) {
  // 1. The application builder.
  static shell::App app;
  app.paths = shell::default_paths();

  // 2. The installation's identity, before any window exists.
  const std::string device = shell::device_id();

  // 3.–4. The seven shared states, in their fixed order.
  app.register_state<shell::AppState>(shell::signed_out_status(device));
  app.register_state<engine::PendingFontState>();
  app.register_state<engine::PersistentAutokernState>();
  app.register_state<engine::PersistentPreviewState>();
  app.register_state<pairs::PairAdjustmentState>();
  app.register_state<pairs::PairAdjustmentTraceState>();
  app.register_state<pairs::PairAdjustmentProjectState>();

  // 5.–6. The navigation guard, the platform services and the handlers.
  app.provide<platform::UrlOpener>(platform::make_system_url_opener());
  app.provide<platform::ProcessRunner>(platform::gio_process_runner());
  // app.config is filled only after the context is built, so the updater gets a source that reads
  // the settings from app at each call, not a copy made now.
  app.provide<platform::Updater>(platform::make_linux_updater(account::updater_settings(app)));
  app.provide<platform::FileDialogs>(platform::make_gtk_file_dialogs());
  app.provide<platform::Clipboard>(platform::make_gtk_clipboard());
  app.provide(std::make_shared<shell::OpenFontFlow>(shell::OpenFontFlow{engine::choose_font}));
  projects::provide_services(app);
  static shell::CommandTable table;
  shell::register_commands(table);
  session::register_commands(table);
  engine::register_commands(table);
  projects::register_commands(table);
  pairs::register_commands(table);
  exporting::register_commands(table);
  backup::register_commands(table);
  account::register_commands(table);

  platform::ShellHooks hooks;
  hooks.navigation = [](platform::Window& window, const platform::NavigationRequest& request) {
    return shell::guard_navigation(app, window, request);
  };
  hooks.setup = [] {
    // Runs inside the event loop, where the hook has no result to report an error with, so a
    // failure ends the process from here.
    if (auto error = setup_application(app)) {
      std::fprintf(stderr, "[Tessolume] start-up failed: %s\n", error->c_str());
      std::exit(1);
    }
  };
  hooks.menu_event = [](const std::string& id) { shell::handle_menu_event(app, id); };
  hooks.command = [](platform::BridgeCall call, platform::BridgeReply reply) {
    shell::dispatch_command(table, app, std::move(call), std::move(reply));
  };

  // 7. The application context, on its own thread.
  auto context = build_context_on_thread(build_context);
  if (!context) return 101;
  app.config = context->config;
  hooks.menu = shell::build_app_menu(app);
  // Points into the static app and not at context, which is a local of this function.
  static const shell::AppConfig* config = &app.config;
  hooks.scheme = [](const std::string& url) { return context::serve_page_request(*config, url); };

  // 8. The event loop; window "main" and the setup step come when it is ready.
  platform::ShellOptions options;
  options.scheme = context::kPageScheme;
  options.page_origin = context::kPageOrigin;
  options.data_dir = app.paths.data_dir;
  options.cache_dir = app.paths.cache_dir;
  options.windows = context->windows;
  options.bridge_shim = context->bridge_shim;
  options.icon_rgba = context->icon_rgba;
  options.trusted_ca_files = context->trusted_ca_files;
  options.allowed_certificates = context->allowed_certificates;
  // The callback stores the shell's address in app, which is how code that holds only app can
  // reach the shell. The hooks are moved away and must not be used afterwards.
  return platform::run_gtk_shell(options, std::move(hooks),
                                 [](platform::Shell& shell) { app.shell = &shell; });
}

}  // namespace tl::app
