// Opens an address in the system's default browser.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tl::platform {

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // True when the system accepted the address.
  virtual bool open(const std::string& url) = 0;
};

// The desktop's default handler for the address's scheme (GIO).
std::shared_ptr<UrlOpener> make_system_url_opener();

// A double that records every address and answers as told.
class RecordingUrlOpener : public UrlOpener {
 public:
  explicit RecordingUrlOpener(bool succeed = true) : succeed_(succeed) {}
  bool open(const std::string& url) override;
  std::vector<std::string> opened();

 private:
  std::mutex mutex_;
  bool succeed_;
  std::vector<std::string> opened_;
};

}  // namespace tl::platform
