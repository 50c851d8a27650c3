// What pages may reach besides the application's own commands, and the
// update feed settings, as the configuration states them.
#pragma once

#include <string>
#include <vector>

#include "shell/app.h"

namespace tl::context {

// The page capability: shell facilities granted to pages shown in the listed
// windows, and the URL opener's scope. The application's own commands are not
// listed here: every page of the page origin may call them, in any window.
struct PageCapability {
  std::vector<std::string> windows;     // "main"
  std::vector<std::string> facilities;  // e.g. "window:read", "event"
  std::vector<std::string> open_urls;   // patterns with "*", e.g. "https://*"
  bool reveal_items = false;            // reveal an item in the file manager
};

// The update facility's settings.
struct UpdateFeed {
  std::vector<std::string> endpoints;  // the release manifest address
  std::string pubkey;                  // Base64 of a minisign public-key file
};

// Read from the configuration; throw std::runtime_error when malformed.
PageCapability page_capability(const shell::AppConfig& config);
UpdateFeed update_feed(const shell::AppConfig& config);

// Whether a page shown in the window `window_label` may use `facility`.
bool facility_allowed(const PageCapability& capability, const std::string& window_label,
                      const std::string& facility);

// Whether a page shown in the window `window_label` may have the URL opener
// open `url` in the system's default handler.
bool url_open_allowed(const PageCapability& capability, const std::string& window_label,
                      const std::string& url);

}  // namespace tl::context
