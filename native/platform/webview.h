// The desktop webview shell: labelled windows, the internal scheme, the command
// bridge, script evaluation, navigation interception and the cookie store.
// Every method may be called from any thread; calls made off the main thread
// hop to it and wait.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tl::platform {

struct WindowSpec {
  std::string label;
  std::string title;
  std::string url;
  // The page's size in logical pixels; the menu bar comes on top of it.
  int width = 800;
  int height = 600;
  std::optional<int> min_width;
  std::optional<int> min_height;
  bool centered = false;
  bool visible = true;
  bool focused = true;
  // Windows that show the application's own pages get the command bridge;
  // windows that show outside pages get none.
  bool bridge = true;
  // A small window of the application's own pages that should show at
  // once: its page runs in the web process of window "main" (when there is
  // one) instead of waiting for a process of its own to start. Its scripts
  // then share that process with the editor's.
  bool share_main_process = false;
};

struct Cookie {
  std::string name;
  std::string value;
  std::string domain;
  std::string path = "/";
  bool secure = false;
  bool http_only = false;
  // Unix seconds; absent for a session cookie.
  std::optional<std::int64_t> expires;
};

class Window {
 public:
  virtual ~Window() = default;
  virtual std::string label() const = 0;
  // The address the webview shows now (empty before the first load).
  virtual std::string url() = 0;
  virtual void load(const std::string& url) = 0;
  virtual void set_title(const std::string& title) = 0;
  virtual std::string title() = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void focus() = 0;
  virtual void close() = 0;
  virtual bool is_visible() = 0;
  // The page's size in logical pixels (the webview, without the menu bar).
  virtual std::pair<int, int> inner_size() = 0;
  // Runs a script in the top frame of the page; the result is dropped.
  virtual void eval(const std::string& script) = 0;
  // Runs a script and gives its JSON result (nullopt when it failed).
  virtual std::optional<std::string> eval_json(const std::string& script) = 0;
  // Runs a script and waits for it: nothing when it ran, else WebKit's own
  // error message (a thrown exception, a syntax error, a page gone).
  virtual std::optional<std::string> eval_checked(const std::string& script) = 0;
  // The webview's cookie store (shared by every window).
  virtual std::vector<Cookie> cookies_for(const std::string& uri) = 0;
  virtual bool set_cookie(const Cookie& cookie) = 0;
  virtual bool delete_cookie(const Cookie& cookie) = 0;
  // Sends an editing command (copy, paste, cut, select all, undo, redo) to the page.
  virtual void editing_command(const std::string& command) = 0;
  virtual void set_fullscreen(bool on) = 0;
  virtual bool is_fullscreen() = 0;
  virtual void minimize() = 0;
  virtual void toggle_maximize() = 0;
};

using WindowPtr = std::shared_ptr<Window>;

// One answer of the internal scheme.
struct SchemeResponse {
  int status = 200;
  std::string content_type = "application/octet-stream";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// One page command arriving through the bridge.
struct BridgeCall {
  std::string name;
  nlohmann::json args;  // the arguments object (an empty object when the page sent none)
  WindowPtr window;     // the calling window
  // Arguments the bridge could not read (key -> the detail of the argument
  // error), left out of `args`.
  std::map<std::string, std::string> unreadable_args = {};
};

// The answer of one bridge call: a JSON value, or an error sentence.
struct BridgeAnswer {
  bool ok = true;
  nlohmann::ordered_json value;  // records keep their fixed key order
  std::string error;
  static BridgeAnswer success(nlohmann::ordered_json v) { return {true, std::move(v), {}}; }
  static BridgeAnswer failure(std::string e) { return {false, nullptr, std::move(e)}; }
};

// Answers a bridge call; may be called once, from any thread.
using BridgeReply = std::function<void(BridgeAnswer)>;

struct NavigationRequest {
  std::string url;
  bool main_frame = true;
  bool new_window = false;  // a request for a new window (window.open, target=_blank)
};

// The platform's predefined menu items: the shell gives them their action
// in the window whose menu bar was used.
enum class MenuRole {
  none,
  about,
  quit,
  undo,
  redo,
  cut,
  copy,
  paste,
  select_all,
  fullscreen,
  minimize,
  maximize,
};

struct MenuItem {
  std::string id;           // empty for a separator, a submenu or a predefined item
  std::string label;
  std::string accelerator;  // GTK accelerator text, e.g. "<Control>o"
  bool enabled = true;
  std::vector<MenuItem> submenu;
  bool separator = false;
  MenuRole role = MenuRole::none;
};

// The platform About panel.
struct AboutPanel {
  std::string name;
  std::string version;
  std::string copyright;
};

struct MenuBar {
  std::vector<MenuItem> menus;
  AboutPanel about;
};

struct ShellHooks {
  // Serves the internal scheme; given the full address.
  std::function<SchemeResponse(const std::string& url)> scheme;
  // Approves (true) or cancels (false) a navigation of a webview.
  std::function<bool(Window& window, const NavigationRequest& request)> navigation;
  // Handles a page command.
  std::function<void(BridgeCall call, BridgeReply reply)> command;
  // Called once on the main thread after the configured windows exist.
  std::function<void()> setup;
  // The menu bar of every window and the handler of its own items (those with
  // an id); predefined items act in the window whose menu was used.
  MenuBar menu;
  std::function<void(const std::string& id)> menu_event;
};

struct ShellOptions {
  std::string scheme = "tessolume";           // the internal scheme
  std::string page_origin = "tessolume://app";
  std::string data_dir;                       // website data (cookies, storage)
  std::string cache_dir;
  std::vector<WindowSpec> windows;            // created when the loop is ready
  std::string bridge_shim;                    // the page-side bridge script
  std::vector<std::string> trusted_ca_files;  // authorities trusted for the service
  // Server certificates (host, PEM file) allowed when they verify against one
  // of `trusted_ca_files`.
  std::vector<std::pair<std::string, std::string>> allowed_certificates;
  std::string icon_rgba;                      // 32x32 RGBA default window icon (optional)
};

class Shell {
 public:
  virtual ~Shell() = default;
  virtual WindowPtr find_window(const std::string& label) = 0;
  virtual WindowPtr create_window(const WindowSpec& spec) = 0;
  virtual std::vector<WindowPtr> windows() = 0;
  virtual void quit() = 0;
};

// Runs the GTK/WebKit shell on the calling thread until it quits. Returns the
// exit status. `on_shell` is given the shell before the loop starts.
int run_gtk_shell(const ShellOptions& options, ShellHooks hooks,
                  const std::function<void(Shell&)>& on_shell);

// The running shell, or nullptr before the loop started.
Shell* current_shell();

}  // namespace tl::platform
