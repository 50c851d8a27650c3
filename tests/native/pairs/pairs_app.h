// An application for the pairs tests: its own data folder, the shared states
// of the account and the adjusted pairs, a fake shell with window "main",
// and the pairs commands.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "pairs/register.h"
#include "pairs/states.h"
#include "shell/account_status.h"
#include "shell/app.h"
#include "shell/commands.h"
#include "shell/fake_shell.h"

namespace tl::pairs::testing {

namespace fs = std::filesystem;

// app.shell holds the address of the shell member, so an instance has to stay where it was built:
// a copy would still point at the first one's shell.
struct PairsApp {
  PairsApp() {
    // mkdtemp replaces the six X characters in place, so the pattern must be a writable array, not
    // a string literal.
    char pattern[] = "/tmp/tl-pairs-XXXXXX";
    folder = ::mkdtemp(pattern);
    app.paths.data_dir = (folder / "data").string();
    app.register_state<shell::AppState>(shell::signed_out_status("device"));
    app.register_state<PairAdjustmentState>();
    app.register_state<PairAdjustmentTraceState>();
    app.register_state<PairAdjustmentProjectState>();
    app.shell = &shell;
    main = shell.add("main", "tessolume://app/editor.html");
    register_commands(table);
  }
  ~PairsApp() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(folder, ec);
  }

  // An unknown name records a test failure and comes back as a failed answer, so the null spec is
  // not dereferenced. The command runs on the calling thread.
  platform::BridgeAnswer call(const std::string& name, const nlohmann::json& args = nlohmann::json::object()) {
    const shell::CommandSpec* spec = table.find(name);
    EXPECT_TRUE(spec) << name;
    if (!spec) return platform::BridgeAnswer::failure("no such command");
    EXPECT_EQ(spec->thread, shell::CommandThread::main) << name;
    return shell::run_command(*spec, app, main, args);
  }

  void sign_in(const std::string& email) {
    // Held until the function returns, so both fields change under one lock.
    auto lock = app.state<shell::AppState>().lock();
    (*lock)->signed_in = true;
    (*lock)->email = email;
  }

  fs::path settings_file() const { return fs::path(app.paths.data_dir) / "Settings" / "adjust-pairs.json"; }

  // A file that cannot be opened reads as an empty string.
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the text can be read back at
    // once.
    std::ofstream(path, std::ios::binary) << text;
  }

  fs::path folder;
  shell::App app;
  tl::testing::FakeShell shell;
  std::shared_ptr<tl::testing::FakeWindow> main;
  shell::CommandTable table;
};

}  // namespace tl::pairs::testing
