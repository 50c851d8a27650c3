/*
 * Hands an address to the desktop's default handler through GIO and tells whether the launch
 * succeeded; the recording double launches nothing and keeps the addresses in call order under a
 * mutex.
 */
#include "platform/url_opener.h"

#include <gio/gio.h>

namespace tl::platform {
namespace {

class SystemUrlOpener : public UrlOpener {
 public:
  bool open(const std::string& url) override {
    GError* error = nullptr;
    gboolean ok = g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error);
    if (error) g_error_free(error);
    return ok;
  }
};

}  // namespace

std::shared_ptr<UrlOpener> make_system_url_opener() { return std::make_shared<SystemUrlOpener>(); }

bool RecordingUrlOpener::open(const std::string& url) {
  std::lock_guard<std::mutex> guard(mutex_);
  opened_.push_back(url);
  return succeed_;
}

std::vector<std::string> RecordingUrlOpener::opened() {
  std::lock_guard<std::mutex> guard(mutex_);
  // The copy is made while the lock is held.
  return opened_;
}

}  // namespace tl::platform
