// The application handle: configuration, folders, shared states and platform
// services, handed to every command and handler.
#pragma once

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/guarded.h"
#include "platform/webview.h"

namespace tl::shell {

// The compiled-in configuration (built by the application context).
struct AppConfig {
  std::string product_name = "Tessolume";
  std::string version = "1.0.5";
  std::string identifier = "com.tessolume.desktop";
  platform::WindowSpec main_window;
  // Host name plus optional port, e.g. "localhost:8443".
  std::string service_host;
  nlohmann::json raw = nlohmann::json::object();  // the whole configuration file
};

// "https://" + the service host + "/".
std::string service_root(const AppConfig& config);

// The folders the application writes to.
struct AppPaths {
  std::string data_dir;       // $XDG_DATA_HOME/Tessolume
  std::string cache_dir;      // $XDG_CACHE_HOME/Tessolume
  std::string temp_dir;       // the user's private temporary folder
  std::string resources_dir;  // share/tessolume beside bin/
};

// The default folders of this user and executable.
AppPaths default_paths();

class App {
 public:
  AppConfig config;
  AppPaths paths;
  platform::Shell* shell = nullptr;

  // Shared states, registered once at start-up and kept for the process's life.
  template <typename T, typename... A>
  T& register_state(A&&... args) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto value = std::make_shared<T>(std::forward<A>(args)...);
    states_[std::type_index(typeid(T))] = value;
    state_order_.push_back(std::type_index(typeid(T)));
    return *value;
  }
  template <typename T>
  T& state() {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = states_.find(std::type_index(typeid(T)));
    if (it == states_.end()) throw std::logic_error("shared state not registered");
    return *std::static_pointer_cast<T>(it->second);
  }
  const std::vector<std::type_index>& state_order() const { return state_order_; }

  // Platform services by interface type (real ones at start-up, doubles in tests).
  template <typename T>
  void provide(std::shared_ptr<T> service) {
    std::lock_guard<std::mutex> guard(mutex_);
    services_[std::type_index(typeid(T))] = std::move(service);
  }
  template <typename T>
  std::shared_ptr<T> service() {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = services_.find(std::type_index(typeid(T)));
    return it == services_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }

  platform::WindowPtr window(const std::string& label) {
    return shell ? shell->find_window(label) : nullptr;
  }

 private:
  std::mutex mutex_;
  std::map<std::type_index, std::shared_ptr<void>> states_;
  std::vector<std::type_index> state_order_;
  std::map<std::type_index, std::shared_ptr<void>> services_;
};

}  // namespace tl::shell
