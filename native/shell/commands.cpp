#include "shell/commands.h"

#include <cmath>
#include <limits>

#include "platform/runtime.h"

namespace tl::shell {
namespace {

// How the JSON reader names a value it found.
std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer: return "integer `" + value.dump() + "`";
    case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case Json::value_t::string: return "string " + value.dump();
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

}  // namespace

std::string command_not_found(const std::string& name) { return "Command " + name + " not found"; }

const Json* Args::find(const std::string& key, bool optional) const {
  if (object_.is_object()) {
    auto it = object_.find(key);
    if (it != object_.end() && !(optional && it->is_null())) return &*it;
    if (it != object_.end()) return nullptr;
  }
  if (optional) return nullptr;
  throw ArgumentError("invalid args `" + key + "` for command `" + command_ + "`: command " +
                      command_ + " missing required key " + key);
}

void Args::mismatch(const std::string& key, const Json& value, const std::string& expected) const {
  std::string kind = describe(value);
  // A whole number that an unsigned type cannot hold is the wrong value;
  // everything else is the wrong type.
  bool unsigned_expected = expected == "u32" || expected == "u64";
  std::string what = unsigned_expected && (value.is_number_integer() || value.is_number_unsigned())
                         ? "invalid value: "
                         : "invalid type: ";
  throw ArgumentError("invalid args `" + key + "` for command `" + command_ + "`: " + what + kind +
                      ", expected " + expected);
}

std::string Args::text(const std::string& key) const {
  const Json* v = find(key, false);
  if (!v->is_string()) mismatch(key, *v, "a string");
  return v->get<std::string>();
}

bool Args::boolean(const std::string& key) const {
  const Json* v = find(key, false);
  if (!v->is_boolean()) mismatch(key, *v, "a boolean");
  return v->get<bool>();
}

std::uint64_t Args::u64(const std::string& key) const {
  const Json* v = find(key, false);
  if (!v->is_number_unsigned()) mismatch(key, *v, "u64");
  return v->get<std::uint64_t>();
}

std::uint32_t Args::u32(const std::string& key) const {
  const Json* v = find(key, false);
  if (!v->is_number_unsigned() || v->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
    mismatch(key, *v, "u32");
  return static_cast<std::uint32_t>(v->get<std::uint64_t>());
}

Json Args::json(const std::string& key) const { return *find(key, false); }

std::optional<std::string> Args::optional_text(const std::string& key) const {
  if (!find(key, true)) return std::nullopt;
  return text(key);
}
std::optional<bool> Args::optional_boolean(const std::string& key) const {
  if (!find(key, true)) return std::nullopt;
  return boolean(key);
}
std::optional<std::uint32_t> Args::optional_u32(const std::string& key) const {
  if (!find(key, true)) return std::nullopt;
  return u32(key);
}
std::optional<std::uint64_t> Args::optional_u64(const std::string& key) const {
  if (!find(key, true)) return std::nullopt;
  return u64(key);
}

void CommandTable::add(CommandSpec spec) {
  if (commands_.count(spec.name)) throw std::logic_error("command registered twice: " + spec.name);
  std::string name = spec.name;
  commands_.emplace(std::move(name), std::move(spec));
}

const CommandSpec* CommandTable::find(const std::string& name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

platform::BridgeAnswer run_command(const CommandSpec& spec, App& app, platform::WindowPtr window,
                                   const Json& args) {
  try {
    CommandContext context{app, std::move(window), Args(args, spec.name)};
    return platform::BridgeAnswer::success(spec.body(context));
  } catch (const ArgumentError& e) {
    return platform::BridgeAnswer::failure(e.what());
  } catch (const CommandError& e) {
    return platform::BridgeAnswer::failure(e.what());
  } catch (const std::exception& e) {
    return platform::BridgeAnswer::failure(std::string("The command failed: ") + e.what());
  } catch (...) {
    return platform::BridgeAnswer::failure("The command failed.");
  }
}

void dispatch_command(const CommandTable& table, App& app, platform::BridgeCall call,
                      platform::BridgeReply reply) {
  const CommandSpec* spec = table.find(call.name);
  if (!spec) {
    reply(platform::BridgeAnswer::failure(command_not_found(call.name)));
    return;
  }
  if (spec->thread == CommandThread::main) {
    reply(run_command(*spec, app, std::move(call.window), call.args));
    return;
  }
  platform::spawn([spec, &app, call = std::move(call), reply = std::move(reply)]() mutable {
    reply(run_command(*spec, app, std::move(call.window), call.args));
  });
}

}  // namespace tl::shell
