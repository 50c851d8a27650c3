/*
 * Builds and checks the addresses that page commands open, then points the main window or a
 * secondary window at them. Embedded pages go through page_address; administration and video
 * addresses are assembled from the configuration and must parse with a valid host. Secondary
 * windows are found again by their label, so a second request reuses the open one. Commands report
 * failure by throwing CommandError, while open_info_window returns quietly.
 */
#include "shell/windows.h"

#include <glib.h>

#include <utility>

#include "context/context.h"

namespace tl::shell {
namespace {

constexpr const char* kAdministrationTitle = "Tessolume · Administration";
constexpr const char* kLearningTitlePrefix = "Tessolume Learning · ";
constexpr const char* kUpdateTitle = "Tessolume Updates";
constexpr const char* kUpdatePage = "updates.html";

constexpr const char* kUnknownAdministrationPage = "Unknown administration page.";
constexpr const char* kInvalidAdministrationAddress = "Invalid administration address.";
constexpr const char* kInvalidVideoId = "The video identifier is invalid.";
constexpr const char* kInvalidVideoAddress = "The video address is invalid.";
constexpr const char* kWindowNotCreated = "The window could not be created.";

// The administration pages by the value of `page`; "analytics" is a setting.
constexpr std::pair<const char*, const char*> kAdministrationPages[] = {
    {"administration", "admin.php"},
    {"forum", "admin.php?view=forum"},
    {"ghost", "ghost-users.php"},
    {"tasks", "admin-tasks.php"},
    {"storage", "admin-storage-cleanup.php"},
};

// A host name (in its ASCII form) or an IP address literal.
bool valid_host(const char* host) {
  if (!host || !*host) return false;
  // IP literals are accepted before the character check below, which would refuse the colons of an
  // IPv6 address.
  if (g_hostname_is_ip_address(host)) return true;
  gchar* ascii = g_hostname_to_ascii(host);
  // A name that cannot be converted comes back null; ok is then false and the loop ends before it
  // reads through the pointer.
  bool ok = ascii && *ascii;
  for (const char* c = ascii; ok && *c; ++c)
    ok = g_ascii_isalnum(*c) || *c == '-' || *c == '.' || *c == '_';
  g_free(ascii);
  return ok;
}

// True when `address` is an absolute URL with a scheme and a valid host.
bool parses_with_host(const std::string& address) {
  // A relative reference fails here for want of a scheme. An address such as mailto:a parses, but
  // has no host and falls to valid_host.
  GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return false;
  bool ok = valid_host(g_uri_get_host(uri));
  g_uri_unref(uri);
  return ok;
}

// A missing key, a value that is not a string and a value that is not an object all read as empty
// text, which both address builders refuse.
std::string setting_text(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return "";
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

bool starts_with(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The identifier goes into the query unescaped, so just characters that need no escaping there may
// pass: "a&b" is refused.
bool valid_video_id(const std::string& id) {
  if (id.empty()) return false;
  for (char c : id) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// How far a navigation brings the window forward; none leaves its visibility and focus as they
// are.
enum class Raise { none, focus, show_and_focus };

// Moves window "main" to an embedded page.
Json navigate_main(App& app, const std::string& path, const char* invalid_address, Raise raise) {
  platform::WindowPtr main = app.window(kMainWindow);
  if (!main) throw CommandError(kMainWindowUnavailable);
  std::optional<std::string> address = page_address(path);
  // Both checks come before load, so a failed command leaves the window on its current page.
  if (!address) throw CommandError(invalid_address);
  main->load(*address);
  if (raise == Raise::show_and_focus) main->show();
  if (raise != Raise::none) main->focus();
  return nullptr;
}

// A secondary window on an outside page, with its page size and minimum.
struct OutsideWindow {
  const char* label;
  int width, height, min_width, min_height;
  bool retitle;  // a reused window takes the new title
};

// The numbers are width, height, minimum width and minimum height: 1180 by 820, with a minimum of
// 760 by 600.
constexpr OutsideWindow kAdministration{kAdministrationWindow, 1180, 820, 760, 600, false};
constexpr OutsideWindow kLearningVideo{kLearningVideoWindow, 1080, 760, 720, 520, true};

// Loads `address` in the window when it exists, or opens the window on it.
// Windows of outside pages get no command bridge.
void open_outside_window(App& app, const OutsideWindow& kind, const std::string& title,
                         const std::string& address) {
  if (platform::WindowPtr existing = app.window(kind.label)) {
    existing->load(address);
    // The administration title is the same for each page, so just the video window needs a new one
    // on reuse. Neither is resized.
    if (kind.retitle) existing->set_title(title);
    existing->show();
    existing->focus();
    return;
  }
  platform::WindowSpec spec;
  spec.label = kind.label;
  spec.title = title;
  spec.url = address;
  spec.width = kind.width;
  spec.height = kind.height;
  spec.min_width = kind.min_width;
  spec.min_height = kind.min_height;
  spec.bridge = false;
  if (!app.shell || !app.shell->create_window(spec)) throw CommandError(kWindowNotCreated);
}

Json open_admin_page(CommandContext& c) {
  const std::string page = c.args.text("page");
  // The address is built as an argument, before the window is looked up, so an unknown page leaves
  // an open administration window untouched.
  open_outside_window(c.app, kAdministration, kAdministrationTitle,
                      administration_address(c.app.config, page));
  return nullptr;
}

Json open_learning_video(CommandContext& c) {
  const std::string video_id = c.args.text("videoId");
  const std::string title = c.args.text("title");
  open_outside_window(c.app, kLearningVideo, kLearningTitlePrefix + title,
                      learning_video_address(c.app.config, video_id));
  return nullptr;
}

}  // namespace

std::optional<std::string> page_address(const std::string& path) {
  // One leading slash is dropped, so "/forum.html" and "forum.html" give the same address.
  std::string address = std::string(context::kPageOrigin) + "/" +
                        (starts_with(path, "/") ? path.substr(1) : path);
  if (!parses_with_host(address)) return std::nullopt;
  return address;
}

std::string administration_address(const AppConfig& config, const std::string& page) {
  std::string path;
  if (page == "analytics") {
    path = setting_text(config.raw, "analyticsConsoleUrl");
    if (path.empty()) throw CommandError(kInvalidAdministrationAddress);
  } else {
    // The match is exact. When no key fits, path stays empty, and that is what marks the page as
    // unknown.
    for (const auto& [key, value] : kAdministrationPages)
      if (page == key) path = value;
    if (path.empty()) throw CommandError(kUnknownAdministrationPage);
  }
  std::string address = starts_with(path, "https://") ? path : service_root(config) + path;
  if (!parses_with_host(address)) throw CommandError(kInvalidAdministrationAddress);
  return address;
}

std::string learning_video_address(const AppConfig& config, const std::string& video_id) {
  if (!valid_video_id(video_id)) throw CommandError(kInvalidVideoId);
  // A missing videoSite becomes a null value here, which setting_text reads as an empty host.
  std::string host = setting_text(config.raw.value("videoSite", nlohmann::json()), "mainHost");
  std::string address = "https://" + host + "/watch?v=" + video_id;
  if (host.empty() || !parses_with_host(address)) throw CommandError(kInvalidVideoAddress);
  return address;
}

void open_info_window(App& app, const std::string& label, const std::string& title,
                      const std::string& page, int width, int height) {
  if (platform::WindowPtr existing = app.window(label)) {
    // An open window is just brought forward: its page, title and size stay, unlike in
    // open_outside_window, which loads the new address.
    existing->show();
    existing->focus();
    return;
  }
  std::optional<std::string> address = page_address(page);
  if (!app.shell || !address) return;
  platform::WindowSpec spec;
  spec.label = label;
  spec.title = title;
  spec.url = *address;
  spec.width = width;
  spec.height = height;
  // The result is dropped, so the caller is not told when no window was created.
  app.shell->create_window(spec);
}

void open_update_window(App& app) {
  open_info_window(app, kUpdateInfoWindow, kUpdateTitle, kUpdatePage, 520, 560);
}

void register_window_commands(CommandTable& table) {
  // The navigation commands share navigate_main; each gives its page, its sentence for an address
  // that does not parse and how far the window is raised.
  table.add_main("open_projects", [](CommandContext& c) {
    return navigate_main(c.app, "projects.html", "Invalid projects address", Raise::none);
  });
  table.add_main("open_member_account", [](CommandContext& c) {
    return navigate_main(c.app, "account.html#member", "Invalid account address", Raise::focus);
  });
  table.add_main("open_invoices", [](CommandContext& c) {
    return navigate_main(c.app, "account.html#invoices", "Invalid account address", Raise::focus);
  });
  table.add_main("open_backup_transfer", [](CommandContext& c) {
    return navigate_main(c.app, "account.html#backup", "Invalid backup address", Raise::focus);
  });
  table.add_main("open_community_forum", [](CommandContext& c) {
    return navigate_main(c.app, "forum.html", "Invalid forum address", Raise::show_and_focus);
  });
  table.add_main("open_admin_page", open_admin_page);
  table.add_main("open_learning_video", open_learning_video);
}

}  // namespace tl::shell
