// The command table and the dispatcher of page commands.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/webview.h"
#include "shell/app.h"

namespace tl::shell {

using Json = nlohmann::json;

// A command's own failure: one sentence shown to the designer unchanged.
struct CommandError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A missing or mistyped argument; its text is the whole answer.
struct ArgumentError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The JSON arguments of one call. Each accessor decodes one argument and
// throws ArgumentError with the bridge's text; commands call them in the
// order they declare their arguments, before doing anything else.
class Args {
 public:
  Args(const Json& object, std::string command) : object_(object), command_(std::move(command)) {}

  std::string text(const std::string& key) const;
  bool boolean(const std::string& key) const;
  std::uint32_t u32(const std::string& key) const;
  std::uint64_t u64(const std::string& key) const;
  Json json(const std::string& key) const;

  std::optional<std::string> optional_text(const std::string& key) const;
  std::optional<bool> optional_boolean(const std::string& key) const;
  std::optional<std::uint32_t> optional_u32(const std::string& key) const;
  std::optional<std::uint64_t> optional_u64(const std::string& key) const;

  const std::string& command() const { return command_; }

 private:
  const Json* find(const std::string& key, bool optional) const;
  [[noreturn]] void mismatch(const std::string& key, const Json& value,
                             const std::string& expected) const;
  Json object_;
  std::string command_;
};

// Everything a command receives: the application handle, the calling window
// and its arguments.
struct CommandContext {
  App& app;
  platform::WindowPtr window;
  Args args;
};

enum class CommandThread { main, async };

// A body answers an ordered value so that records keep their fixed key order
// on the way to the page (a plain Json converts, with its keys sorted).
using CommandBody = std::function<nlohmann::ordered_json(CommandContext&)>;

struct CommandSpec {
  std::string name;
  CommandThread thread = CommandThread::main;
  CommandBody body;
};

class CommandTable {
 public:
  void add(CommandSpec spec);
  void add_main(const std::string& name, CommandBody body) {
    add({name, CommandThread::main, std::move(body)});
  }
  void add_async(const std::string& name, CommandBody body) {
    add({name, CommandThread::async, std::move(body)});
  }
  const CommandSpec* find(const std::string& name) const;
  std::size_t size() const { return commands_.size(); }

 private:
  std::map<std::string, CommandSpec> commands_;
};

// Runs one command body and turns its outcome into the bridge's answer.
platform::BridgeAnswer run_command(const CommandSpec& spec, App& app, platform::WindowPtr window,
                                   const Json& args);

// Routes one page call: unknown names are refused with "Command NAME not
// found"; synchronous commands run at once on the main thread, asynchronous
// ones on the runtime. Exactly one answer per call.
void dispatch_command(const CommandTable& table, App& app, platform::BridgeCall call,
                      platform::BridgeReply reply);

// The sentence of an unknown command.
std::string command_not_found(const std::string& name);

}  // namespace tl::shell
