// The native menu bar and its events.
#pragma once

#include <functional>
#include <string>

#include "platform/webview.h"
#include "shell/app.h"

namespace tl::shell {

// The menu bar: the application menu, File, Edit, View, Window and Help.
// Items of the system's own carry their menu id; the platform's predefined
// items carry their role.
platform::MenuBar build_app_menu(App& app);

// What the File menu's Open Font… starts. The font intake is built on the
// shell, so it hands this over at start-up: app.provide<OpenFontFlow>(...).
// Without it the item does nothing.
struct OpenFontFlow {
  std::function<void(App&)> start;
};

// Acts on a menu choice by its id. Every item works on window "main" and
// does nothing without it; an unknown id does nothing. Never fails.
void handle_menu_event(App& app, const std::string& id);

// The menu's Sign Out: deletes the service cookies of main's store, resets
// the account status and shows the sign-in page in "main".
void menu_sign_out(App& app, platform::Window& main);

}  // namespace tl::shell
