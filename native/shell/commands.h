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
//
// Text arguments that name a path, a file or another name, or an identifier
// (keys "path", "name", "master", "selection" and keys ending in "Path",
// "Name", "Id" or "Key") never hold U+0000: the operating system would cut
// them there. Such a text is refused with the argument error; a command that
// has a sentence of its own for a bad path reads it with `path`.
class Args {
 public:
  Args(const Json& object, std::string command,
       std::map<std::string, std::string> unreadable = {})
      : object_(object), command_(std::move(command)), unreadable_(std::move(unreadable)) {}

  std::string text(const std::string& key) const;
  // A text naming a file: as `text`, but one holding U+0000 is refused with
  // CommandError(bad_path) instead of the argument error.
  std::string path(const std::string& key, const std::string& bad_path) const;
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
  std::string checked_text(const std::string& key, const Json& value) const;
  Json object_;
  std::string command_;
  std::map<std::string, std::string> unreadable_;
};

// Whether `key` names a path, a name or an identifier (see Args).
bool names_a_path_name_or_id(const std::string& key);

// How the argument error shows a value: its kind and at most the first 64
// characters of its JSON text, then "…".
std::string describe_argument_value(const Json& value);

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
                                   const Json& args,
                                   std::map<std::string, std::string> unreadable = {});

// Routes one page call: unknown names are refused with "Command NAME not
// found"; synchronous commands run at once on the main thread, asynchronous
// ones on the runtime. Exactly one answer per call.
void dispatch_command(const CommandTable& table, App& app, platform::BridgeCall call,
                      platform::BridgeReply reply);

// The sentence of an unknown command.
std::string command_not_found(const std::string& name);

}  // namespace tl::shell
