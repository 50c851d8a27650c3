// The GTK 3 + WebKitGTK 4.1 backend of the webview shell.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <future>
#include <map>
#include <mutex>

#include "platform/bridge_message.h"
#include "platform/downloads_gtk.h"
#include "platform/random.h"
#include "platform/runtime.h"
#include "platform/soup_cookie.h"
#include "platform/webview.h"

namespace tl::platform {
namespace {

// The name under which the page's script finds the message handler; the bridge shim has to post to
// the same one.
constexpr const char* kHandlerName = "tessolume";

class GtkShell;
// Set by run_gtk_shell before init(). The static callbacks whose user data is only a window, or
// nothing, reach the shell and its hooks through it.
GtkShell* g_shell = nullptr;

// A view that has loaded nothing has a null URI, which becomes the empty string here.
std::string uri_of(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri ? uri : "";
}

// A GLib main loop iteration until `done` is true; used on the main thread to
// wait for WebKit's asynchronous answers.
template <typename Pred>
void iterate_until(Pred done) {
  while (!done()) g_main_context_iteration(nullptr, TRUE);
}

// One top-level window with its web view. The operations of the Window interface that touch GTK
// hop to the main thread and then test window_ or view_, because a caller may still hold the
// object after the window is destroyed; they then do nothing or answer an empty value. The signal
// handlers get the object as a bare pointer, and the shell's map keeps it alive until on_destroy.
class GtkWindowImpl : public Window, public std::enable_shared_from_this<GtkWindowImpl> {
 public:
  // Creates no widgets; build() does that once the object is entered in the shell's map.
  GtkWindowImpl(GtkShell* shell, WindowSpec spec) : shell_(shell), spec_(std::move(spec)) {}
  ~GtkWindowImpl() override = default;

  void build(WebKitWebView* automation_view);

  std::string label() const override { return spec_.label; }
  std::string url() override {
    return run_on_main([this] { return view_ ? uri_of(view_) : std::string(); });
  }
  void load(const std::string& url) override {
    run_on_main([this, url] {
      if (view_) webkit_web_view_load_uri(view_, url.c_str());
    });
  }
  void set_title(const std::string& title) override {
    run_on_main([this, title] {
      if (window_) gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
    });
  }
  std::string title() override {
    return run_on_main([this] {
      const char* t = window_ ? gtk_window_get_title(GTK_WINDOW(window_)) : nullptr;
      return std::string(t ? t : "");
    });
  }
  void show() override {
    run_on_main([this] {
      if (window_) gtk_widget_show_all(window_);
    });
  }
  void hide() override {
    run_on_main([this] {
      if (window_) gtk_widget_hide(window_);
    });
  }
  void focus() override {
    run_on_main([this] {
      if (window_) gtk_window_present(GTK_WINDOW(window_));
    });
  }
  // Destroying the widget runs on_destroy, which clears window_, so a second close does nothing.
  void close() override {
    run_on_main([this] {
      if (window_) gtk_widget_destroy(window_);
    });
  }
  bool is_visible() override {
    return run_on_main([this] { return window_ && gtk_widget_get_visible(window_); });
  }
  // The size of the page's area without the menu bar; 0 by 0 once the window is gone.
  std::pair<int, int> inner_size() override {
    return run_on_main([this] {
      if (!view_) return std::pair<int, int>(0, 0);
      return std::pair<int, int>(gtk_widget_get_allocated_width(GTK_WIDGET(view_)),
                                 gtk_widget_get_allocated_height(GTK_WIDGET(view_)));
    });
  }
  // Fire and forget: without a callback both the result and any script error are dropped. The -1
  // says that the script ends at its NUL.
  void eval(const std::string& script) override {
    run_on_main([this, script] {
      if (view_)
        webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
    });
  }
  // eval_json keeps only the result of evaluate_and_wait and eval_checked only its error, so an
  // empty answer means failure from the first and success from the second.
  std::optional<std::string> eval_json(const std::string& script) override;
  std::optional<std::string> eval_checked(const std::string& script) override;
  // The JSON result (when there is one) and WebKit's error message (when it
  // failed) of one script, waited for on the main thread.
  struct EvalOutcome {
    std::optional<std::string> json;
    std::optional<std::string> error;
  };
  EvalOutcome evaluate_and_wait(const std::string& script);
  std::vector<Cookie> cookies_for(const std::string& uri) override;
  bool set_cookie(const Cookie& cookie) override;
  bool delete_cookie(const Cookie& cookie) override;
  void editing_command(const std::string& command) override {
    run_on_main([this, command] {
      if (view_) webkit_web_view_execute_editing_command(view_, command.c_str());
    });
  }
  void set_fullscreen(bool on) override {
    run_on_main([this, on] {
      if (!window_) return;
      if (on)
        gtk_window_fullscreen(GTK_WINDOW(window_));
      else
        gtk_window_unfullscreen(GTK_WINDOW(window_));
      // Noted at once, before the window manager has acted, so that a toggle right after this sees
      // the requested state. on_window_state later records what really happened.
      fullscreen_ = on;
    });
  }
  bool is_fullscreen() override {
    return run_on_main([this] { return fullscreen_; });
  }
  void minimize() override {
    run_on_main([this] {
      if (window_) gtk_window_iconify(GTK_WINDOW(window_));
    });
  }
  void toggle_maximize() override {
    run_on_main([this] {
      if (!window_) return;
      if (gtk_window_is_maximized(GTK_WINDOW(window_)))
        gtk_window_unmaximize(GTK_WINDOW(window_));
      else
        gtk_window_maximize(GTK_WINDOW(window_));
    });
  }

  WebKitWebView* view() const { return view_; }
  GtkWidget* widget() const { return window_; }
  const WindowSpec& spec() const { return spec_; }

  // Bridge tokens: the shim of each page load carries a fresh token. A new
  // token is installed when a main-frame navigation is approved and becomes
  // the current one when that load commits.
  void rotate_token();
  // The pending token is kept, so after a commit both members are equal until the next rotation.
  void commit_token() {
    if (!pending_token_.empty()) current_token_ = pending_token_;
  }
  // Both tokens count because between approval and commit the old page is still running with the
  // current one. The empty token is refused explicitly: before the first commit current_token_ is
  // itself empty and would match it.
  bool token_ok(const std::string& token) const {
    return !token.empty() && (token == current_token_ || token == pending_token_);
  }

 private:
  // The static handlers below are plain C callbacks; `data` is the GtkWindowImpl that build()
  // passed when connecting them.
  static void on_destroy(GtkWidget*, gpointer data);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
    return nullptr;  // window.open never opens a window
  }
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    // Commit is the moment the new document replaces the old one, so from here on the old page's
    // token no longer counts.
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<GtkWindowImpl*>(data)->commit_token();
  }
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer data);
  static gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer data);
  static void on_view_close(WebKitWebView*, gpointer data);
  // Also catches changes that did not come through set_fullscreen, such as those of the window
  // manager. FALSE lets other handlers see the event.
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    static_cast<GtkWindowImpl*>(data)->fullscreen_ =
        (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    return FALSE;
  }

  // Not owned.
  GtkShell* shell_;
  WindowSpec spec_;
  // Null before build() and again after on_destroy; the methods use this, and the same state of
  // view_, as the test for a closed window.
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  // Holds our own reference, released in on_destroy.
  WebKitUserContentManager* content_ = nullptr;
  // The token of the committed page; empty until the first load commits.
  std::string current_token_;
  // The token in the shim installed last, for a page that may not have committed yet.
  std::string pending_token_;
  bool fullscreen_ = false;
  // Key presses handed to the page and not yet given back by WebKit.
  struct KeyPress {
    guint32 time;
    guint keyval;
    guint state;
    guint16 keycode;
    // Compares all four fields, which is how on_key_press recognises a press that WebKit has given
    // back.
    bool operator==(const KeyPress&) const = default;
  };
  // Oldest first; on_key_press keeps at most 64 entries.
  std::deque<KeyPress> keys_with_page_;
};

// Owns the web context, the cookie store and the windows by label. run_gtk_shell calls init() to
// set up the context, then ready() from the main loop to create the configured windows; each
// window reports its end through forget(). The map is not locked, so it is read and changed on the
// main thread only, which is why the public methods go through run_on_main.
class GtkShell : public Shell {
 public:
  GtkShell(const ShellOptions& options, ShellHooks hooks)
      : options_(options), hooks_(std::move(hooks)) {}

  // Must come before any window is made, since build() needs the web context it creates.
  bool init();

  WindowPtr find_window(const std::string& label) override {
    return run_on_main([this, label]() -> WindowPtr {
      auto it = windows_.find(label);
      return it == windows_.end() ? nullptr : it->second;
    });
  }
  // A window that already has this label is destroyed and replaced.
  WindowPtr create_window(const WindowSpec& spec) override {
    return run_on_main([this, spec]() -> WindowPtr { return make_window(spec, nullptr); });
  }
  std::vector<WindowPtr> windows() override {
    return run_on_main([this] {
      std::vector<WindowPtr> all;
      for (auto& [label, w] : windows_) all.push_back(w);
      return all;
    });
  }
  // Ends the gtk_main call in run_gtk_shell, which then returns 0.
  void quit() override {
    post_to_main([] { gtk_main_quit(); });
  }

  std::shared_ptr<GtkWindowImpl> make_window(const WindowSpec& spec,
                                             WebKitWebView* automation_view) {
    auto existing = windows_.find(spec.label);
    if (existing != windows_.end()) {
      // Keeps the old object alive while the destroy signal runs its handler, since the map no
      // longer holds it.
      auto old = existing->second;
      windows_.erase(existing);
      if (old->widget()) gtk_widget_destroy(old->widget());
    }
    auto w = std::make_shared<GtkWindowImpl>(this, spec);
    windows_[spec.label] = w;
    w->build(automation_view);
    return w;
  }

  // Compares the pointer as well as the label, because the label may already belong to a
  // replacement. Erasing can drop the last reference, so `w` is not used after it.
  void forget(GtkWindowImpl* w) {
    auto it = windows_.find(w->label());
    if (it != windows_.end() && it->second.get() == w) windows_.erase(it);
    // Closing the last window ends the application, except under automation, where a session may
    // close one window and ask for another.
    if (windows_.empty() && !automation_) gtk_main_quit();
  }

  // Null when the view belongs to none of the shell's windows; the download watch then turns the
  // download away.
  std::shared_ptr<GtkWindowImpl> window_for_view(WebKitWebView* view) {
    for (auto& [label, w] : windows_)
      if (w->view() == view) return w;
    return nullptr;
  }

  void ready();

  WebKitWebContext* context() const { return context_; }
  // Null while there is no "main" window; build() then gives a window that wanted to share its
  // process a view on the shell's context.
  WebKitWebView* main_view() const {
    auto it = windows_.find("main");
    return it == windows_.end() ? nullptr : it->second->view();
  }
  WebKitCookieManager* cookies() const { return cookies_; }
  const ShellOptions& options() const { return options_; }
  ShellHooks& hooks() { return hooks_; }
  bool automation() const { return automation_; }

 private:
  static void on_scheme(WebKitURISchemeRequest* request, gpointer data);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer data);
  static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data);
  GtkWidget* install_menu(GtkWindowImpl* owner);
  static void run_menu_role(GtkWindowImpl* owner, MenuRole role);

  ShellOptions options_;
  ShellHooks hooks_;
  WebKitWebsiteDataManager* data_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  WebKitCookieManager* cookies_ = nullptr;
  // Each window under its label. This is the shell's owning reference; others may hold a window
  // longer.
  std::map<std::string, std::shared_ptr<GtkWindowImpl>> windows_;
  // Becomes true when a session starts and stays so. It marks new views as controlled, lets pages
  // close their windows and keeps the main loop running without windows.
  bool automation_ = false;
  // Makes ready() act once.
  bool ready_done_ = false;
  // build() calls the private install_menu.
  friend class GtkWindowImpl;
};

// ---- windows ---------------------------------------------------------------

void GtkWindowImpl::rotate_token() {
  // A window without a bridge never gets a token, so token_ok refuses everything for it.
  if (!content_ || !spec_.bridge) return;
  pending_token_ = random_hex(32);
  // The old shim has to go first, or the next page would run both, one of them with an outdated
  // token.
  webkit_user_content_manager_remove_all_scripts(content_);
  std::string source = shell_->options().bridge_shim;
  const std::string marker = "__TL_BRIDGE_TOKEN__";
  // Each search starts again from the beginning, so the loop ends only because a token does not
  // contain the marker.
  for (auto pos = source.find(marker); pos != std::string::npos; pos = source.find(marker))
    source.replace(pos, marker.size(), pending_token_);
  // Only pages of the application's own origin receive the shim (and with it
  // the token); an outside page shown in the same window never sees it.
  const std::string pattern = shell_->options().page_origin + "/*";
  // WebKit reads this list up to the null entry.
  const char* allow[] = {pattern.c_str(), nullptr};
  // Injected at document start, so the bridge is there before the page's own scripts run, and in
  // the top frame only, so embedded frames get no token.
  WebKitUserScript* script = webkit_user_script_new(
      source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      allow, nullptr);
  webkit_user_content_manager_add_script(content_, script);
  // The content manager holds its own reference to the script.
  webkit_user_script_unref(script);
}

// Builds in a fixed order: the window, the content manager with the bridge, the view, the signal
// handlers, the menu and sizes, and last the first load. The view takes its content manager only
// at construction, and the load must find every handler connected.
void GtkWindowImpl::build(WebKitWebView* automation_view) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), spec_.title.c_str());
  if (spec_.centered) gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
  // The icon has to be exactly 32 by 32 pixels of four bytes each, 4096 bytes in all with 128 to a
  // row; data of any other size is ignored, since the pixbuf would read past its end or show
  // garbage.
  if (!shell_->options().icon_rgba.empty() && shell_->options().icon_rgba.size() == 32 * 32 * 4) {
    GBytes* bytes = g_bytes_new(shell_->options().icon_rgba.data(), 32 * 32 * 4);
    GdkPixbuf* icon =
        gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4);
    gtk_window_set_icon(GTK_WINDOW(window_), icon);
    g_object_unref(icon);
    g_bytes_unref(bytes);
  }

  content_ = webkit_user_content_manager_new();
  // Done before the view exists, so the very first page already finds the handler and its token. A
  // window without a bridge gets neither.
  if (spec_.bridge) {
    webkit_user_content_manager_register_script_message_handler_with_reply(content_, kHandlerName,
                                                                           nullptr);
    // The handler's name is the signal's detail, so only messages posted under that name arrive.
    g_signal_connect(content_, (std::string("script-message-with-reply-received::") + kHandlerName).c_str(),
                     G_CALLBACK(on_script_message), this);
    rotate_token();
  }

  WebKitSettings* settings = webkit_settings_new();
  // A page revived from the page cache would not run its shim again and would go on with an old
  // token; with the cache off, going back loads the page anew.
  webkit_settings_set_enable_page_cache(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

  if (automation_view) {
    view_ = automation_view;
    // The automation view was created by us with the same content manager.
  } else {
    // Null for "main" itself, for windows that do not ask to share, and while there is no "main".
    WebKitWebView* related =
        spec_.share_main_process && spec_.label != "main" ? shell_->main_view() : nullptr;
    // A related view takes its web context (and process) from "main"; its
    // own content manager and settings keep its bridge its own.
    view_ = related ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                                   "user-content-manager", content_, "settings",
                                                   settings, "is-controlled-by-automation",
                                                   shell_->automation(), nullptr))
                    : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                                   shell_->context(), "user-content-manager",
                                                   content_, "settings", settings,
                                                   "is-controlled-by-automation",
                                                   shell_->automation(), nullptr));
  }
  g_object_unref(settings);
  // Connected before the first load below, so that even the first navigation passes
  // on_decide_policy and gets its token committed.
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key_press), this);
  g_signal_connect(view_, "close", G_CALLBACK(on_view_close), this);

  // Configured window sizes are the page's: the window adds the menu bar's height.
  int menu_height = 0;
  // A null box means that no menu is configured; the view then fills the window alone.
  if (GtkWidget* box = shell_->install_menu(this)) {
    gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(view_), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window_), box);
    // Shown before measuring, because GTK leaves hidden menu items out of a menu bar's size.
    gtk_widget_show_all(box);
    GList* children = gtk_container_get_children(GTK_CONTAINER(box));
    // The first child is the menu bar, which install_menu packs before the view is added.
    if (children) gtk_widget_get_preferred_height(GTK_WIDGET(children->data), nullptr, &menu_height);
    g_list_free(children);
  } else {
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  }
  // A configured height of 600 with a menu bar 25 pixels high gives a window height of 625.
  gtk_window_set_default_size(GTK_WINDOW(window_), spec_.width, spec_.height + menu_height);
  // One limit is enough to set the hint; the missing one counts as 0. With only a minimum width,
  // the minimum height is just the menu bar's.
  if (spec_.min_width || spec_.min_height) {
    GdkGeometry geometry{};
    geometry.min_width = spec_.min_width.value_or(0);
    geometry.min_height = spec_.min_height.value_or(0) + menu_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  // An empty address leaves the view blank until load() is called.
  if (!spec_.url.empty()) webkit_web_view_load_uri(view_, spec_.url.c_str());
  if (spec_.visible) {
    gtk_widget_show_all(window_);
    if (spec_.focused) gtk_window_present(GTK_WINDOW(window_));
  }
}

// The page sees every key before the menu does, as a page does under a
// desktop menu bar: a press goes to the webview first, and only a press that
// the page and WebKit leave unhandled (WebKit gives it back to the window)
// reaches the menu's accelerators. So the page's own shortcuts win, and
// editing keys run WebKit's editing commands or, unhandled, the Edit menu's.
gboolean GtkWindowImpl::on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer data) {
  // A press that the page leaves alone comes through here twice. The first time it is noted in
  // keys_with_page_ and sent to the view; when WebKit gives it back, the equal entry is found and
  // removed and the menu gets its turn.
  auto* self = static_cast<GtkWindowImpl*>(data);
  if (!self->view_) return FALSE;
  const KeyPress press{event->time, event->keyval, event->state, event->hardware_keycode};
  auto& pending = self->keys_with_page_;
  auto returned = std::find(pending.begin(), pending.end(), press);
  if (returned != pending.end()) {
    // Removed, so that a later press with the same values starts with the page again.
    pending.erase(returned);
    // The view ends its two-pass handling of the press, then the menu acts.
    gtk_widget_event(GTK_WIDGET(self->view_), reinterpret_cast<GdkEvent*>(event));
    gtk_window_activate_key(GTK_WINDOW(widget), event);
    return TRUE;
  }
  // When something other than the page has the focus, FALSE leaves the key to GTK's usual
  // handling.
  if (gtk_window_get_focus(GTK_WINDOW(widget)) != GTK_WIDGET(self->view_)) return FALSE;
  pending.push_back(press);
  // Presses that the page handles never come back, so their entries would pile up; the 65th entry
  // pushes out the oldest.
  if (pending.size() > 64) pending.pop_front();
  gtk_window_propagate_key_event(GTK_WINDOW(widget), event);
  // TRUE stops GTK's own window handler, which would try the accelerators before the page.
  return TRUE;
}

// A page cannot close its window (window.close() does nothing, as in the
// desktop webview); an automation session closes windows this way.
void GtkWindowImpl::on_view_close(WebKitWebView*, gpointer data) {
  auto* self = static_cast<GtkWindowImpl*>(data);
  if (self->window_ && self->shell_->automation()) gtk_widget_destroy(self->window_);
}

void GtkWindowImpl::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<GtkWindowImpl*>(data);
  // Cleared first, so that any operation running from here on finds the window closed.
  self->window_ = nullptr;
  self->view_ = nullptr;
  if (self->content_) {
    // The view may hold the content manager longer than this object lives; disconnecting keeps a
    // late message from reaching a dangling pointer.
    g_signal_handlers_disconnect_by_data(self->content_, self);
    g_object_unref(self->content_);
    self->content_ = nullptr;
  }
  // Last, because forget() may drop the final reference and free this object.
  if (g_shell) g_shell->forget(self);
}

gboolean GtkWindowImpl::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                         WebKitPolicyDecisionType type, gpointer data) {
  auto* self = static_cast<GtkWindowImpl*>(data);
  // Other decisions, such as those on responses, are left to WebKit's default by returning FALSE.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  NavigationRequest req;
  req.url = webkit_uri_request_get_uri(request);
  req.new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  // A page of "main" hands out its own bytes as an object URL of its origin
  // (an export): that address is downloaded, never shown.
  const std::string own_blob = "blob:" + g_shell->options().page_origin + "/";
  // Tests for a prefix. The slash at its end matters: without it an origin that merely begins with
  // the same characters would match too. The download then reaches the handler that
  // watch_downloads connected, and the navigation hook is not asked.
  if (!req.new_window && self->label() == "main" && req.url.rfind(own_blob, 0) == 0) {
    webkit_policy_decision_download(decision);
    return TRUE;
  }
  req.main_frame = !req.new_window && webkit_navigation_action_get_frame_name(action) == nullptr;
  // Without a hook every navigation in the window is allowed, but no new window.
  bool allowed = !req.new_window;
  if (auto& hook = g_shell->hooks().navigation) {
    try {
      // The hook is asked about new windows too, yet its consent cannot open one.
      allowed = hook(*self, req) && !req.new_window;
    } catch (...) {
      // A hook that throws counts as a refusal; the exception must not travel on through WebKit's
      // C frames.
      allowed = false;
    }
  }
  if (!allowed) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // Rotated before the load goes on, so that the coming document gets the new token; the page
  // being left stays accepted through the current one until the commit.
  if (req.main_frame) self->rotate_token();
  webkit_policy_decision_use(decision);
  return TRUE;
}

struct PendingReply {
  WebKitScriptMessageReply* reply;
};

// Sends the answer as JSON text, {"ok":true,"value":...} or {"ok":false,"error":...}, which the
// page side has to parse. Main thread only, as it creates a JavaScript value.
void send_reply(WebKitScriptMessageReply* reply, JSCContext* context, const BridgeAnswer& answer) {
  // Ordered, so that records reach the page with their keys in their fixed order.
  using Ordered = nlohmann::ordered_json;
  Ordered envelope = answer.ok ? Ordered{{"ok", true}, {"value", answer.value}}
                               : Ordered{{"ok", false}, {"error", answer.error}};
  // Invalid UTF-8 in an answer is replaced by U+FFFD; the default handler would throw here.
  std::string text = envelope.dump(-1, ' ', false, Ordered::error_handler_t::replace);
  JSCValue* value = jsc_value_new_string(context, text.c_str());
  webkit_script_message_reply_return_value(reply, value);
  // Our reference to the value; the caller still owns the reply and the context.
  g_object_unref(value);
}

// Takes one call from the page: checks the window, the page's origin, the message and its token,
// hands the call to the command hook and replies when the hook answers, at once or later. All
// checks about the page give the same error text.
gboolean GtkWindowImpl::on_script_message(WebKitUserContentManager*, JSCValue* value,
                                          WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<GtkWindowImpl*>(data);
  JSCContext* context = jsc_value_get_context(value);
  // Replies within the signal, so it needs no extra references, and returns TRUE to mark the
  // message as handled.
  auto refuse = [&](const std::string& text) {
    send_reply(reply, context, BridgeAnswer::failure(text));
    return TRUE;
  };
  if (!self->view_) return refuse("The window is closed.");
  // Only pages of the application's own origin may call commands.
  const std::string origin = g_shell->options().page_origin + "/";
  // A prefix test against the origin with its slash, made before the message is even read.
  if (uri_of(self->view_).rfind(origin, 0) != 0) return refuse("This page cannot call commands.");
  if (!jsc_value_is_string(value)) return refuse("This page cannot call commands.");
  char* raw = jsc_value_to_string(value);
  std::string text = raw ? raw : "";
  g_free(raw);
  auto message = read_bridge_message(text);
  // A message that cannot be read and one with a wrong token are refused alike.
  if (!message || !self->token_ok(message->token)) return refuse("This page cannot call commands.");
  BridgeCall call;
  call.name = std::move(message->name);
  call.args = std::move(message->args);
  call.unreadable_args = std::move(message->unreadable);
  // A shared pointer, so the window object outlives the call even if the window is closed
  // meanwhile.
  call.window = g_shell->window_for_view(self->view_);

  // The hook may answer long after this handler has returned, so the reply and its context are
  // held until the posted task has sent the answer.
  webkit_script_message_reply_ref(reply);
  g_object_ref(context);
  auto once = std::make_shared<std::once_flag>();
  BridgeReply answer = [reply, context, once](BridgeAnswer result) {
    // Only the first answer counts. A hook that answers and then throws would otherwise reply
    // twice and release the references twice.
    std::call_once(*once, [&] {
      // The hook may answer on any thread, but WebKit's objects belong to the main one.
      post_to_main([reply, context, result = std::move(result)] {
        send_reply(reply, context, result);
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
      });
    });
  };
  auto& hook = g_shell->hooks().command;
  if (!hook) {
    answer(BridgeAnswer::failure("Command " + call.name + " not found"));
    return TRUE;
  }
  try {
    hook(std::move(call), answer);
  } catch (const std::exception& e) {
    // An exception from the hook reaches the page as an error, unless the hook had answered before
    // it threw.
    answer(BridgeAnswer::failure(e.what()));
  }
  return TRUE;
}

// Runs a script and waits for its outcome. On the main thread it keeps the main loop turning until
// WebKit calls back; on any other thread it posts itself there and blocks on a future.
GtkWindowImpl::EvalOutcome GtkWindowImpl::evaluate_and_wait(const std::string& script) {
  if (on_main_thread()) {
    // Lives on this stack frame, which is sound because the function does not return before the
    // callback has set `done`. Both run on the main thread, so no lock is needed.
    struct Out {
      bool done = false;
      EvalOutcome outcome;
    } out;
    if (!view_) {
      out.outcome.error = "The window has no web view.";
      return out.outcome;
    }
    webkit_web_view_evaluate_javascript(
        view_, script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* o = static_cast<Out*>(data);
          GError* error = nullptr;
          JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result,
                                                                   &error);
          if (v) {
            char* json = jsc_value_to_json(v, 0);
            // A result without a JSON form, such as undefined, is reported as "null", so a script
            // that succeeded still has a result.
            o->outcome.json = json ? std::string(json) : std::string("null");
            g_free(json);
            g_object_unref(v);
          }
          if (error) {
            o->outcome.error = std::string(error->message ? error->message : "The script failed.");
            g_error_free(error);
          }
          o->done = true;
        },
        &out);
    // Other main-loop work runs during this wait, even the closing of this window, so nothing read
    // from the members earlier may be relied on afterwards.
    iterate_until([&] { return out.done; });
    return out.outcome;
  }
  auto promise = std::make_shared<std::promise<EvalOutcome>>();
  auto future = promise->get_future();
  // The task holds the window and the promise itself, so both last until the answer is set.
  post_to_main([self = shared_from_this(), script, promise] {
    promise->set_value(self->evaluate_and_wait(script));
  });
  return future.get();
}

std::optional<std::string> GtkWindowImpl::eval_json(const std::string& script) {
  return evaluate_and_wait(script).json;
}

std::optional<std::string> GtkWindowImpl::eval_checked(const std::string& script) {
  return evaluate_and_wait(script).error;
}

// ---- cookies ------------------------------------------------------------------

std::vector<Cookie> GtkWindowImpl::cookies_for(const std::string& uri) {
  // The cookies come from the store all windows share, so the answer does not depend on which
  // window is asked.
  auto work = [uri]() {
    struct Out {
      bool done = false;
      std::vector<Cookie> cookies;
    } out;
    webkit_cookie_manager_get_cookies(
        g_shell->cookies(), uri.c_str(), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* o = static_cast<Out*>(data);
          // The error is not asked for: a failed read looks like an address without cookies.
          GList* list = webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(source),
                                                                 result, nullptr);
          for (GList* l = list; l; l = l->next) {
            o->cookies.push_back(cookie_from_soup(static_cast<SoupCookie*>(l->data)));
          }
          // The list and the cookies in it belong to us and are freed once converted.
          g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
          o->done = true;
        },
        &out);
    iterate_until([&] { return out.done; });
    return out.cookies;
  };
  return run_on_main(work);
}

// Adds or deletes (`start` and `finish`) one cookie in the shared store and
// waits for WebKit's answer.
template <auto start, auto finish>
bool change_cookie(const Cookie& cookie) {
  // `start` and `finish` are a matching pair of WebKit functions, fixed at compile time, so the
  // callback can name `finish` without capturing anything, as a C callback requires.
  return run_on_main([cookie] {
    struct Out {
      bool done = false;
      bool ok = false;
    } out;
    SoupCookie* c = new_soup_cookie(cookie);
    start(
        g_shell->cookies(), c, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* o = static_cast<Out*>(data);
          // Only success or failure is kept; the reason for a failure is dropped.
          o->ok = finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
          o->done = true;
        },
        &out);
    soup_cookie_free(c);
    iterate_until([&] { return out.done; });
    return out.ok;
  });
}

bool GtkWindowImpl::set_cookie(const Cookie& cookie) {
  return change_cookie<webkit_cookie_manager_add_cookie, webkit_cookie_manager_add_cookie_finish>(
      cookie);
}

bool GtkWindowImpl::delete_cookie(const Cookie& cookie) {
  return change_cookie<webkit_cookie_manager_delete_cookie,
                       webkit_cookie_manager_delete_cookie_finish>(cookie);
}

// ---- the shell -----------------------------------------------------------------

void GtkShell::on_scheme(WebKitURISchemeRequest* request, gpointer data) {
  // Answers a request for the application's own scheme from the scheme hook. Without a hook the
  // answer is status 404, and a hook that throws gives 500 with an empty body.
  auto* self = static_cast<GtkShell*>(data);
  std::string uri = webkit_uri_scheme_request_get_uri(request);
  SchemeResponse response;
  if (self->hooks_.scheme) {
    try {
      response = self->hooks_.scheme(uri);
    } catch (...) {
      response.status = 500;
      response.body.clear();
    }
  } else {
    response.status = 404;
  }
  // WebKit reads the stream after this function has returned, so the body moves to the heap;
  // GBytes does not copy it but deletes the string when its last reference goes.
  auto* body = new std::string(std::move(response.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* r = webkit_uri_scheme_response_new(stream, g_bytes_get_size(bytes));
  webkit_uri_scheme_response_set_status(r, response.status, nullptr);
  webkit_uri_scheme_response_set_content_type(r, response.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The header set hides the content type unless it carries it too.
  soup_message_headers_append(headers, "Content-Type", response.content_type.c_str());
  for (auto& [name, value] : response.headers)
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(r, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, r);
  // Gives up our own references; the request and the stream keep what they still need.
  g_object_unref(r);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

WebKitWebView* GtkShell::on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  // The automation session drives window "main" exactly as a designer would:
  // the configured window is made anew as a view under automation.
  WindowSpec spec;
  // If several specs are labelled "main", the last one wins; if there is none, a plain one is made
  // up below.
  for (auto& w : self->options_.windows)
    if (w.label == "main") spec = w;
  if (spec.label.empty()) {
    spec.label = "main";
    spec.title = "Tessolume";
  }
  // Replaces a "main" that is already open. The automation flag is set by now, so losing the old
  // window does not end the main loop, and the new view is created as a controlled one.
  auto window = self->make_window(spec, nullptr);
  return window->view();
}

void GtkShell::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                     gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  // Set before the session can ask for a view, because both make_window and forget() depend on it.
  self->automation_ = true;
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "Tessolume");
  webkit_application_info_set_version(info, 1, 0, 5);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), self);
}

// Null for a role that is not an editing command, which sends run_menu_role on to its own switch.
const char* editing_command_of(MenuRole role) {
  switch (role) {
    case MenuRole::undo: return WEBKIT_EDITING_COMMAND_UNDO;
    case MenuRole::redo: return WEBKIT_EDITING_COMMAND_REDO;
    case MenuRole::cut: return WEBKIT_EDITING_COMMAND_CUT;
    case MenuRole::copy: return WEBKIT_EDITING_COMMAND_COPY;
    case MenuRole::paste: return WEBKIT_EDITING_COMMAND_PASTE;
    case MenuRole::select_all: return WEBKIT_EDITING_COMMAND_SELECT_ALL;
    default: return nullptr;
  }
}

void GtkShell::run_menu_role(GtkWindowImpl* owner, MenuRole role) {
  GtkWidget* window = owner->widget();
  if (!window) return;
  if (const char* command = editing_command_of(role)) {
    // Editing roles act on the page's selection, so they go to the view and not to the window.
    if (owner->view()) webkit_web_view_execute_editing_command(owner->view(), command);
    return;
  }
  switch (role) {
    case MenuRole::about: {
      const AboutPanel& about = g_shell->hooks().menu.about;
      // The window's icon is the panel's logo when there is one.
      GdkPixbuf* logo = gtk_window_get_icon(GTK_WINDOW(window));
      // The property list ends at the first null, so without an icon it stops in place of the
      // "logo" name.
      gtk_show_about_dialog(GTK_WINDOW(window), "program-name", about.name.c_str(), "version",
                            about.version.c_str(), "copyright", about.copyright.c_str(),
                            logo ? "logo" : nullptr, logo, nullptr);
      break;
    }
    case MenuRole::quit: gtk_main_quit(); break;
    // Toggles from the recorded state, which on_window_state keeps in step with the window
    // manager.
    case MenuRole::fullscreen: owner->set_fullscreen(!owner->is_fullscreen()); break;
    case MenuRole::minimize: owner->minimize(); break;
    case MenuRole::maximize: owner->toggle_maximize(); break;
    default: break;
  }
}

// Builds the menu bar for one window and returns it inside a vertical box to which build() adds
// the view; null when no menus are configured. Each window gets its own bar and accelerator group.
GtkWidget* GtkShell::install_menu(GtkWindowImpl* owner) {
  if (hooks_.menu.menus.empty()) return nullptr;
  GtkAccelGroup* accel = gtk_accel_group_new();
  gtk_window_add_accel_group(GTK_WINDOW(owner->widget()), accel);
  GtkWidget* bar = gtk_menu_bar_new();
  // A std::function, so that the lambda can call itself for submenus.
  std::function<void(GtkWidget*, const std::vector<MenuItem>&)> fill =
      [&](GtkWidget* shell, const std::vector<MenuItem>& items) {
        for (const MenuItem& item : items) {
          GtkWidget* widget;
          if (item.separator) {
            widget = gtk_separator_menu_item_new();
          } else {
            // An underscore in the label marks the next character as the item's mnemonic.
            widget = gtk_menu_item_new_with_mnemonic(item.label.c_str());
            gtk_widget_set_sensitive(widget, item.enabled);
            if (!item.id.empty()) gtk_widget_set_name(widget, item.id.c_str());
            // A submenu goes before a role, and a role before an id: an item with a role never
            // reaches the menu_event hook, even if it also has an id.
            if (!item.submenu.empty()) {
              GtkWidget* sub = gtk_menu_new();
              gtk_menu_set_accel_group(GTK_MENU(sub), accel);
              fill(sub, item.submenu);
              gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), sub);
            } else if (item.role != MenuRole::none) {
              // The signal's data slot already carries the window, so the role travels on the
              // widget.
              g_object_set_data(G_OBJECT(widget), "tl-menu-role",
                                GINT_TO_POINTER(static_cast<int>(item.role)));
              g_signal_connect(widget, "activate", G_CALLBACK(+[](GtkMenuItem* self, gpointer data) {
                                 auto role = static_cast<MenuRole>(GPOINTER_TO_INT(
                                     g_object_get_data(G_OBJECT(self), "tl-menu-role")));
                                 run_menu_role(static_cast<GtkWindowImpl*>(data), role);
                               }),
                               owner);
            } else if (!item.id.empty()) {
              // This copy belongs to the signal connection, which deletes it when the widget goes.
              auto* id = new std::string(item.id);
              g_signal_connect_data(
                  widget, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                    // Looked up when the item is chosen, not when the menu is built.
                    auto& handler = g_shell->hooks().menu_event;
                    if (handler) handler(*static_cast<std::string*>(data));
                  }),
                  id, [](gpointer data, GClosure*) { delete static_cast<std::string*>(data); },
                  GConnectFlags(0));
            }
            if (item.submenu.empty() && !item.accelerator.empty()) {
              guint key = 0;
              GdkModifierType mods{};
              gtk_accelerator_parse(item.accelerator.c_str(), &key, &mods);
              // Text that cannot be parsed leaves the key at 0, and the item then has no shortcut.
              if (key) gtk_widget_add_accelerator(widget, "activate", accel, key, mods, GTK_ACCEL_VISIBLE);
            }
          }
          gtk_menu_shell_append(GTK_MENU_SHELL(shell), widget);
        }
      };
  fill(bar, hooks_.menu.menus);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
  // The window keeps its own reference to the group.
  g_object_unref(accel);
  return box;
}

// Prepares the folders, the web context with its cookies, scheme and certificates, and the
// automation and download handlers. No window exists yet, so every later view starts with all of
// this in place.
bool GtkShell::init() {
  g_mkdir_with_parents(options_.data_dir.c_str(), 0700);
  g_mkdir_with_parents(options_.cache_dir.c_str(), 0700);
  // The mode given when making a folder does not touch one that already exists; this restricts
  // such a folder to its owner too.
  chmod(options_.data_dir.c_str(), 0700);
  std::string web = options_.data_dir + "/WebKit";
  std::string web_cache = options_.cache_dir + "/WebKit";
  g_mkdir_with_parents(web.c_str(), 0700);
  g_mkdir_with_parents(web_cache.c_str(), 0700);
  data_ = webkit_website_data_manager_new("base-data-directory", web.c_str(),
                                          "base-cache-directory", web_cache.c_str(), nullptr);
  webkit_website_data_manager_set_tls_errors_policy(data_, WEBKIT_TLS_ERRORS_POLICY_FAIL);
  context_ = webkit_web_context_new_with_website_data_manager(data_);
  cookies_ = webkit_website_data_manager_get_cookie_manager(data_);
  // Cookies are kept on disk, so sessions outlast a restart.
  std::string cookie_file = web + "/cookies.sqlite";
  webkit_cookie_manager_set_persistent_storage(cookies_, cookie_file.c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  webkit_cookie_manager_set_accept_policy(cookies_, WEBKIT_COOKIE_POLICY_ACCEPT_NO_THIRD_PARTY);

  // Registered before any page is loaded, since the application's own pages come through
  // on_scheme.
  webkit_web_context_register_uri_scheme(context_, options_.scheme.c_str(), on_scheme, this,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, options_.scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, options_.scheme.c_str());

  // Extra trust for the service: each certificate is allowed for its host only
  // when it verifies against one of the configured authorities.
  for (const auto& [host, file] : options_.allowed_certificates) {
    GError* error = nullptr;
    GTlsCertificate* cert = g_tls_certificate_new_from_file(file.c_str(), &error);
    // A certificate that cannot be read is skipped; its host is then judged by the system's usual
    // rules.
    if (!cert) {
      if (error) g_error_free(error);
      continue;
    }
    // One authority that verifies the certificate is enough; an authority file that cannot be read
    // is passed over.
    bool trusted = false;
    for (const std::string& ca_file : options_.trusted_ca_files) {
      GTlsCertificate* ca = g_tls_certificate_new_from_file(ca_file.c_str(), nullptr);
      if (!ca) continue;
      GSocketConnectable* identity = g_network_address_new(host.c_str(), 443);
      // Zero means that no check failed, the match between the certificate and this host included.
      trusted = trusted || g_tls_certificate_verify(cert, identity, ca) == 0;
      g_object_unref(identity);
      g_object_unref(ca);
    }
    if (trusted) webkit_web_context_allow_tls_certificate_for_host(context_, cert, host.c_str());
    g_object_unref(cert);
  }

  // The context takes no automation session unless this is set; on_automation_started then
  // switches the shell over.
  webkit_web_context_set_automation_allowed(context_, TRUE);
  g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
  // Windows that share the context raise their downloads here as well, and the label turns them
  // away.
  watch_downloads(context_, [this](WebKitWebView* view) {
    auto window = window_for_view(view);
    return window && window->label() == "main";
  });
  return true;
}

void GtkShell::ready() {
  if (ready_done_) return;
  ready_done_ = true;
  // A window that already exists, such as a "main" made by an automation session, is left as it
  // is. The setup hook runs after the loop, so it can find every configured window.
  for (const WindowSpec& spec : options_.windows)
    if (!windows_.count(spec.label)) make_window(spec, nullptr);
  if (hooks_.setup) hooks_.setup();
}

}  // namespace

// Null until run_gtk_shell has created the shell.
Shell* current_shell() { return g_shell; }

// Starts GTK, creates the shell and runs the main loop until it is quit. Returns 101 when the
// display cannot be opened or the shell's setup fails, and 0 after a normal end.
int run_gtk_shell(const ShellOptions& options, ShellHooks hooks,
                  const std::function<void(Shell&)>& on_shell) {
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "[Tessolume] the display could not be opened\n");
    return 101;
  }
  // Before everything else, because the window and shell methods ask which thread is the main one.
  set_main_thread();
  static GtkShell* shell = nullptr;
  shell = new GtkShell(options, std::move(hooks));
  g_shell = shell;
  if (!shell->init()) return 101;
  // Runs before any configured window exists; work that needs the windows belongs in the setup
  // hook.
  if (on_shell) on_shell(*shell);
  // Deferred until the loop is running, so the windows and the setup hook start under a live main
  // loop; the source removes itself after one run.
  g_idle_add_full(
      G_PRIORITY_HIGH_IDLE,
      [](gpointer) -> gboolean {
        g_shell->ready();
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
  gtk_main();
  return 0;
}

}  // namespace tl::platform
