/*
 * Builds the menu bar as plain data and acts on the choices made in it. The ids given to item are
 * the same strings that handle_menu_event compares, so a changed id must be changed in both
 * places. Most choices either load an embedded page into the main window or run a small script in
 * the page it already shows. The update window, the font flow and signing out go through other
 * parts of the shell.
 */
#include "shell/menu.h"

#include "shell/account_status.h"
#include "shell/cookies.h"
#include "shell/windows.h"

namespace tl::shell {
namespace {

using platform::MenuItem;
using platform::MenuRole;

// The ?. operator makes both scripts do nothing on a page that lacks the element, so the menu need
// not know which page is showing.
constexpr const char* kExportScript = "document.querySelector('#export-working-copy-trigger')?.click()";
constexpr const char* kSettingsScript = "document.querySelector('[data-open-app-settings]')?.click()";

MenuItem item(const char* id, const char* label, const char* accelerator = "") {
  MenuItem m;
  m.id = id;
  m.label = label;
  m.accelerator = accelerator;
  return m;
}

// Sets a role and no id, so handle_menu_event has no branch for these items.
MenuItem standard(MenuRole role, const char* label, const char* accelerator = "") {
  MenuItem m;
  m.role = role;
  m.label = label;
  m.accelerator = accelerator;
  return m;
}

MenuItem separator() {
  MenuItem m;
  m.separator = true;
  return m;
}

MenuItem menu(const std::string& label, std::vector<MenuItem> items) {
  MenuItem m;
  m.label = label;
  m.submenu = std::move(items);
  return m;
}

// Moves "main" to an embedded page; failures are dropped.
void show_page(platform::Window& main, const char* path) {
  // A path for which page_address gives no address leaves the current page in place.
  if (auto address = page_address(path)) main.load(*address);
}

}  // namespace

platform::MenuBar build_app_menu(App& app) {
  MenuItem open_recent = item("open_recent", "Open Recent");
  // Stays disabled, and handle_menu_event has no branch for its id.
  open_recent.enabled = false;
  platform::MenuBar bar;
  bar.about = {app.config.product_name, app.config.version, "© Tessolume"};
  bar.menus = {
      menu(app.config.product_name,
           {
               standard(MenuRole::about, ("About " + app.config.product_name).c_str()),
               separator(),
               item("check_updates", "Check for Updates…"),
               item("settings", "Settings…", "<Control>comma"),
               separator(),
               item("sign_out", "Sign Out"),
               separator(),
               standard(MenuRole::quit, ("Quit " + app.config.product_name).c_str(), "<Control>q"),
           }),
      menu("File",
           {
               item("open_font", "Open Font…", "<Control>o"),
               open_recent,
               separator(),
               item("close_project", "Close Project", "<Control>w"),
               separator(),
               item("export", "Export…", "<Control><Shift>e"),
               separator(),
               item("import_project_backup", "Import Project Backup…"),
               item("export_all_projects", "Export All Projects…"),
           }),
      menu("Edit",
           {
               standard(MenuRole::undo, "Undo", "<Control>z"),
               standard(MenuRole::redo, "Redo", "<Control><Shift>z"),
               separator(),
               standard(MenuRole::cut, "Cut", "<Control>x"),
               standard(MenuRole::copy, "Copy", "<Control>c"),
               standard(MenuRole::paste, "Paste", "<Control>v"),
               standard(MenuRole::select_all, "Select All", "<Control>a"),
           }),
      menu("View", {standard(MenuRole::fullscreen, "Toggle Full Screen", "F11")}),
      menu("Window",
           {
               standard(MenuRole::minimize, "Minimize"),
               standard(MenuRole::maximize, "Maximize"),
           }),
      menu("Help", {item("help", "Tessolume Help")}),
  };
  return bar;
}

// The page is loaded last, after the cookie deletion and the status reset have been called for. An
// exception from an earlier step skips the later ones; when the call comes from the menu,
// handle_menu_event swallows it.
void menu_sign_out(App& app, platform::Window& main) {
  delete_service_cookies(app.config, main);
  reset_account_status(app.state<AppState>());
  show_page(main, "index.html");
}

void handle_menu_event(App& app, const std::string& id) {
  try {
    // Looked up before the id is examined, so even choices that do not use main, such as
    // check_updates, need that window to exist.
    platform::WindowPtr main = app.window(kMainWindow);
    if (!main) return;
    if (id == "help") {
      show_page(*main, "learning.html");
    } else if (id == "close_project") {
      show_page(*main, "projects.html");
    } else if (id == "import_project_backup") {
      // Import and export open the same page and fragment; only the action value in the query
      // tells them apart.
      show_page(*main, "account.html?action=import#backup");
    } else if (id == "export_all_projects") {
      show_page(*main, "account.html?action=export#backup");
    } else if (id == "export") {
      main->eval(kExportScript);
    } else if (id == "settings") {
      main->eval(kSettingsScript);
    } else if (id == "check_updates") {
      open_update_window(app);
    } else if (id == "open_font") {
      // Covers two separate cases: no flow was provided, or one was provided with an empty start,
      // which would throw std::bad_function_call if called.
      if (auto flow = app.service<OpenFontFlow>(); flow && flow->start) flow->start(app);
    } else if (id == "sign_out") {
      menu_sign_out(app, *main);
    }
  } catch (...) {
    // Menu choices never report failures.
  }
}

}  // namespace tl::shell
