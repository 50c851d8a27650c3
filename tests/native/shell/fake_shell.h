// An in-memory webview shell for tests: windows by label that record what is
// asked of them, and one shared cookie store.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/webview.h"

namespace tl::testing {

// The windows keep no cookies of their own: they reach this store through their shell, so a cookie
// set in one window is visible in the others. Tests may also fill and inspect it directly.
struct FakeCookieStore {
  std::vector<platform::Cookie> cookies;
  std::vector<std::string> asked_for;  // the addresses cookies were asked for
  bool refuse_deletes = false;
};

class FakeShell;

// The default path "/" applies to every path on the domain, as the paths taken from an address
// begin with a slash.
inline platform::Cookie make_cookie(const std::string& name, const std::string& value,
                                    const std::string& domain, const std::string& path = "/") {
  platform::Cookie c;
  c.name = name;
  c.value = value;
  c.domain = domain;
  c.path = path;
  return c;
}

// Nothing is rendered or run: calls are written to the public lists, which tests read afterwards.
// The window holds a plain pointer to its shell and uses it for cookies and for closing, so the
// shell has to outlive those calls.
class FakeWindow : public platform::Window {
 public:
  // The parameter hides the member of the same name and has been moved from, hence this->spec. The
  // member spec is declared before title_, so it is already filled when title_ copies from it.
  FakeWindow(FakeShell* shell, platform::WindowSpec spec)
      : spec(std::move(spec)), title_(this->spec.title), shell_(shell) {
    if (!this->spec.url.empty()) loads.push_back(this->spec.url);
  }

  platform::WindowSpec spec;          // as created
  std::vector<std::string> loads;     // every address shown, the first one included
  std::vector<std::string> scripts;   // every script evaluated
  std::vector<std::string> calls;     // "show", "focus", "hide", "close", "title"
  std::vector<std::string> editing;
  bool visible = true;
  // When set, eval_checked records the script and answers this error text.
  std::optional<std::string> eval_error;

  std::string label() const override { return spec.label; }
  std::string url() override { return loads.empty() ? "" : loads.back(); }
  void load(const std::string& url) override { loads.push_back(url); }
  // Only the current title changes; spec keeps the one the window was created with.
  void set_title(const std::string& title) override {
    title_ = title;
    calls.push_back("title");
  }
  std::string title() override { return title_; }
  void show() override {
    visible = true;
    calls.push_back("show");
  }
  void hide() override {
    visible = false;
    calls.push_back("hide");
  }
  void focus() override { calls.push_back("focus"); }
  void close() override;
  bool is_visible() override { return visible; }
  std::pair<int, int> inner_size() override { return {spec.width, spec.height}; }
  void eval(const std::string& script) override { scripts.push_back(script); }
  // Answers the JSON text null, which is a reply that is present and not an empty optional.
  std::optional<std::string> eval_json(const std::string& script) override {
    scripts.push_back(script);
    return "null";
  }
  std::optional<std::string> eval_checked(const std::string& script) override {
    scripts.push_back(script);
    return eval_error;
  }
  std::vector<platform::Cookie> cookies_for(const std::string& uri) override;
  bool set_cookie(const platform::Cookie& cookie) override;
  bool delete_cookie(const platform::Cookie& cookie) override;
  void editing_command(const std::string& command) override { editing.push_back(command); }
  void set_fullscreen(bool on) override { fullscreen_ = on; }
  bool is_fullscreen() override { return fullscreen_; }
  void minimize() override { calls.push_back("minimize"); }
  void toggle_maximize() override { calls.push_back("maximize"); }

 private:
  std::string title_;
  bool fullscreen_ = false;
  FakeShell* shell_;
};

// Keeps windows by label and shares their ownership with the tests, so a closed window can still
// be inspected by whoever holds it.
class FakeShell : public platform::Shell {
 public:
  FakeCookieStore cookies;
  std::vector<platform::WindowSpec> created;  // every window made, in order

  // A second window with the same label takes the place of the first in the map. The first then
  // lives on only through pointers held elsewhere.
  std::shared_ptr<FakeWindow> add(platform::WindowSpec spec) {
    auto w = std::make_shared<FakeWindow>(this, spec);
    windows_[spec.label] = w;
    return w;
  }
  std::shared_ptr<FakeWindow> add(const std::string& label, const std::string& url) {
    platform::WindowSpec spec;
    spec.label = label;
    spec.url = url;
    return add(spec);
  }
  // Returns the concrete type, so tests can read the recorded lists, and null for an unknown
  // label.
  std::shared_ptr<FakeWindow> fake(const std::string& label) {
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second;
  }
  void forget(const std::string& label) { windows_.erase(label); }

  platform::WindowPtr find_window(const std::string& label) override { return fake(label); }
  platform::WindowPtr create_window(const platform::WindowSpec& spec) override {
    // Recorded here and not in add(), so windows a test sets up itself do not mix with those the
    // code under test asked for.
    created.push_back(spec);
    return add(spec);
  }
  std::vector<platform::WindowPtr> windows() override {
    std::vector<platform::WindowPtr> all;
    // The map yields the windows sorted by label; the order of creation is in created.
    for (auto& [label, w] : windows_) all.push_back(w);
    return all;
  }
  void quit() override { quit_called = true; }
  bool quit_called = false;

 private:
  std::map<std::string, std::shared_ptr<FakeWindow>> windows_;
};

// Defined after FakeShell because it needs the complete class. Forgetting the window may release
// the last reference and destroy it, so the call is recorded first and nothing touches a member
// afterwards.
inline void FakeWindow::close() {
  calls.push_back("close");
  shell_->forget(spec.label);
}

// Cookies apply to an address when their domain is its host (the port aside)
// and their path is a prefix of its path.
inline std::vector<platform::Cookie> FakeWindow::cookies_for(const std::string& uri) {
  // Noted before the filtering, so a question that finds no cookie is logged as well.
  shell_->cookies.asked_for.push_back(uri);
  std::string rest = uri.substr(uri.find("://") == std::string::npos ? 0 : uri.find("://") + 3);
  std::string host = rest.substr(0, rest.find_first_of(":/"));
  std::string path = rest.find('/') == std::string::npos ? "/" : rest.substr(rest.find('/'));
  std::vector<platform::Cookie> out;
  for (const auto& c : shell_->cookies.cookies)
    if (c.domain == host && path.compare(0, c.path.size(), c.path) == 0) out.push_back(c);
  return out;
}

// Appends without replacing, so setting the same name twice leaves two entries and cookies_for
// returns both in that order.
inline bool FakeWindow::set_cookie(const platform::Cookie& cookie) {
  shell_->cookies.cookies.push_back(cookie);
  return true;
}

inline bool FakeWindow::delete_cookie(const platform::Cookie& cookie) {
  // A refused delete leaves the store as it was and gives the same false as a cookie that is not
  // found.
  if (shell_->cookies.refuse_deletes) return false;
  auto& all = shell_->cookies.cookies;
  // All four fields have to agree, so a cookie whose value has changed since it was read is not
  // deleted. Of identical entries only the first goes.
  auto it = std::find_if(all.begin(), all.end(), [&](const platform::Cookie& c) {
    return c.name == cookie.name && c.value == cookie.value && c.domain == cookie.domain &&
           c.path == cookie.path;
  });
  if (it == all.end()) return false;
  all.erase(it);
  return true;
}

}  // namespace tl::testing
