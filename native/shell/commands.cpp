/*
 * Carries a page's call from its name to one reply: dispatch_command looks the name up,
 * run_command wraps the arguments in Args and runs the body, and whatever the body returns or
 * throws becomes a BridgeAnswer. The Args accessors share one lookup, find, and the typed ones
 * report a wrong kind through mismatch. The table and the app must outlive calls still running on
 * the runtime.
 */
#include "shell/commands.h"

#include <cmath>
#include <limits>

#include "platform/runtime.h"

namespace tl::shell {
namespace {

constexpr std::size_t kShownCharacters = 64;

// At most kShownCharacters characters (Unicode scalars) of `text`, then "…"
// when it was longer.
std::string shortened(const std::string& text) {
  std::size_t pos = 0, count = 0;
  while (pos < text.size() && count < kShownCharacters) {
    auto c = static_cast<unsigned char>(text[pos]);
    // The lead byte gives the length of the UTF-8 sequence; a stray continuation byte counts as
    // one character. A sequence cut off at the end can carry pos past the text, hence the >=
    // below.
    pos += c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    ++count;
  }
  if (pos >= text.size()) return text;
  return text.substr(0, pos) + "…";
}

bool ends_with(const std::string& text, const char* suffix) {
  const std::string s(suffix);
  // The strict comparison leaves out a key that is only the suffix: "projectId" matches "Id", but
  // "Id" alone does not.
  return text.size() > s.size() && text.compare(text.size() - s.size(), s.size(), s) == 0;
}

}  // namespace

// How the JSON reader names a value it found.
std::string describe_argument_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer: return "integer `" + shortened(value.dump()) + "`";
    case Json::value_t::number_unsigned: return "integer `" + shortened(value.dump()) + "`";
    case Json::value_t::number_float: return "floating point `" + shortened(value.dump()) + "`";
    case Json::value_t::string: {
      // Only the shown part is escaped, so a long text costs nothing.
      const std::string& text = value.get_ref<const std::string&>();
      std::string head = shortened(text);
      const bool cut = head.size() != text.size();
      if (cut) head.resize(head.size() - std::string("…").size());
      // The ellipsis is taken off before quoting and put back inside the closing quote. Invalid
      // UTF-8 becomes the replacement character, where the default handler would throw.
      std::string quoted = Json(head).dump(-1, ' ', false, Json::error_handler_t::replace);
      if (cut) quoted.insert(quoted.size() - 1, "…");
      return "string " + quoted;
    }
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

bool names_a_path_name_or_id(const std::string& key) {
  return key == "path" || key == "name" || key == "master" || key == "selection" ||
         ends_with(key, "Path") || ends_with(key, "Name") || ends_with(key, "Id") ||
         ends_with(key, "Key");
}

std::string command_not_found(const std::string& name) { return "Command " + name + " not found"; }

// An argument listed in unreadable_ is reported before any lookup. A null counts as absent only
// when optional is true; otherwise it is returned, and a typed accessor then reports it as the
// wrong type. With optional false the result is never a null pointer, so callers dereference it
// unchecked. It points into object_ and lives no longer than this Args.
const Json* Args::find(const std::string& key, bool optional) const {
  if (auto bad = unreadable_.find(key); bad != unreadable_.end())
    throw ArgumentError("invalid args `" + key + "` for command `" + command_ + "`: " + bad->second);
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
  std::string kind = describe_argument_value(value);
  // A whole number that an unsigned type cannot hold is the wrong value;
  // everything else is the wrong type.
  bool unsigned_expected = expected == "u32" || expected == "u64";
  // For u32, -1 gives "invalid value: integer `-1`", while 1.5 gives "invalid type: floating point
  // `1.5`".
  std::string what = unsigned_expected && (value.is_number_integer() || value.is_number_unsigned())
                         ? "invalid value: "
                         : "invalid type: ";
  throw ArgumentError("invalid args `" + key + "` for command `" + command_ + "`: " + what + kind +
                      ", expected " + expected);
}

std::string Args::checked_text(const std::string& key, const Json& value) const {
  if (!value.is_string()) mismatch(key, value, "a string");
  const std::string& text = value.get_ref<const std::string&>();
  if (names_a_path_name_or_id(key) && text.find('\0') != std::string::npos)
    throw ArgumentError("invalid args `" + key + "` for command `" + command_ +
                        "`: invalid value: " + describe_argument_value(value) +
                        ", expected a string without NUL characters");
  return text;
}

std::string Args::text(const std::string& key) const { return checked_text(key, *find(key, false)); }

std::string Args::path(const std::string& key, const std::string& bad_path) const {
  const Json* v = find(key, false);
  // Checked whatever the key is called, and before checked_text, which would answer some keys with
  // the argument error instead of bad_path.
  if (v->is_string() && v->get_ref<const std::string&>().find('\0') != std::string::npos)
    throw CommandError(bad_path);
  return checked_text(key, *v);
}

bool Args::boolean(const std::string& key) const {
  const Json* v = find(key, false);
  if (!v->is_boolean()) mismatch(key, *v, "a boolean");
  return v->get<bool>();
}

std::uint64_t Args::u64(const std::string& key) const {
  const Json* v = find(key, false);
  // The JSON parser stores whole numbers from zero up as unsigned and negative ones as signed, so
  // this test also refuses negatives.
  if (!v->is_number_unsigned()) mismatch(key, *v, "u64");
  return v->get<std::uint64_t>();
}

std::uint32_t Args::u32(const std::string& key) const {
  const Json* v = find(key, false);
  // The kind is tested first, so the range check reads only unsigned values: 4294967295 passes,
  // 4294967296 is an invalid value.
  if (!v->is_number_unsigned() || v->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
    mismatch(key, *v, "u32");
  return static_cast<std::uint32_t>(v->get<std::uint64_t>());
}

Json Args::json(const std::string& key) const { return *find(key, false); }

std::optional<std::string> Args::optional_text(const std::string& key) const {
  // Only a missing or null argument gives nothing; a value of the wrong type still throws from the
  // required accessor.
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
  // Map nodes stay put when others are added, so the pointer holds as long as the table does.
  return it == commands_.end() ? nullptr : &it->second;
}

platform::BridgeAnswer run_command(const CommandSpec& spec, App& app, platform::WindowPtr window,
                                   const Json& args, std::map<std::string, std::string> unreadable) {
  // ArgumentError and CommandError derive from std::exception, so they are caught first to keep
  // their texts free of the prefix. The last handler turns even a foreign exception into an
  // answer.
  try {
    CommandContext context{app, std::move(window), Args(args, spec.name, std::move(unreadable))};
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
    reply(run_command(*spec, app, std::move(call.window), call.args,
                      std::move(call.unreadable_args)));
    return;
  }
  // The task uses spec and app after this function has returned, while call and reply move into
  // it. The lambda is mutable so that it can move the window and the unreadable arguments onward.
  platform::spawn([spec, &app, call = std::move(call), reply = std::move(reply)]() mutable {
    reply(run_command(*spec, app, std::move(call.window), call.args,
                      std::move(call.unreadable_args)));
  });
}

}  // namespace tl::shell
