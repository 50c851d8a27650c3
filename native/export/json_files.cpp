/*
 * Moves text between the page and the desktop: JSON documents through file dialogs, and plain text
 * from the clipboard. Saving checks the text, asks for a place and then writes; loading asks
 * first, reads a bounded amount and then checks it. A dismissed dialog is an ordinary answer
 * (false or nothing), while failures detected here are thrown as CommandError.
 */
#include "export/json_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "engine/intake.h"
#include "platform/clipboard.h"
#include "platform/dialogs.h"
#include "shell/commands.h"
#include "shell/files.h"
#include "shell/strict_json.h"
#include "shell/suggested_name.h"
#include "shell/utf8.h"

namespace tl::exporting {
namespace {

platform::FileDialogRequest json_dialog(const char* title, std::optional<std::string> proposed) {
  return {title, std::move(proposed), {kJsonFilterLabel, {"json"}}};
}

// The size test keeps the subtraction from wrapping on short names: "json" has four characters and
// is refused, while "A.JSON" and a bare ".json" pass.
bool ends_in_json(const std::string& name) {
  return name.size() >= 5 && shell::ascii_lowercase(name.substr(name.size() - 5)) == ".json";
}

// Up to `limit` + 1 bytes of the file at `path`: enough to tell a file over
// the limit without holding all of it. Nothing when it cannot be read.
std::optional<std::string> read_bounded(const std::filesystem::path& path, std::size_t limit) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  // The check is made on the open descriptor, so it concerns the very file that is read below.
  // Folders and devices are refused.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string bytes;
  char buffer[65536];
  // Reading goes on while the size is at or under the limit, so the last block may carry it past.
  // A file of exactly 10485760 bytes takes 160 full blocks, then a read of 0 ends the loop; with
  // one byte more the result is over the limit and the caller can tell.
  while (bytes.size() <= limit) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    // An interrupted read has delivered nothing, so it is simply tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

// A clipboard service registered with the app takes precedence over the GTK one.
std::shared_ptr<platform::Clipboard> clipboard(shell::App& app) {
  auto service = app.service<platform::Clipboard>();
  return service ? service : platform::make_gtk_clipboard();
}

}  // namespace

std::string proposed_json_name(const std::string& suggested_name) {
  std::string name = shell::sanitize_suggested_name(suggested_name);
  if (ends_in_json(name)) return name;
  while (!name.empty() && name.back() == '.') name.pop_back();
  return name + ".json";
}

bool save_json_file(shell::App& app, const std::string& suggested_name, const std::string& contents) {
  // Both checks come before the dialog, so nobody is asked to place a document that would then be
  // refused.
  if (contents.size() > kJsonDocumentLimit) throw shell::CommandError(kJsonTooLarge);
  if (!shell::is_json_value(contents)) throw shell::CommandError(kJsonInvalid);
  auto chosen = engine::file_dialogs(app)->save_file(json_dialog(kSaveJsonTitle, proposed_json_name(suggested_name)));
  if (!chosen) return false;
  // A temporary file beside the target, renamed over it: a failed write
  // leaves the designer's file as it was.
  if (shell::write_file_atomically(*chosen, contents)) throw shell::CommandError(kJsonNotSaved);
  return true;
}

std::optional<std::string> load_json_file(shell::App& app) {
  auto chosen = engine::file_dialogs(app)->open_file(json_dialog(kLoadJsonTitle, std::nullopt));
  if (!chosen) return std::nullopt;
  auto bytes = read_bounded(*chosen, kJsonDocumentLimit);
  if (!bytes) throw shell::CommandError(kJsonNotRead);
  // Size is tested first because an oversized file is read only in part, and its cut-off text
  // could otherwise be reported as bad UTF-8 or bad JSON.
  if (bytes->size() > kJsonDocumentLimit) throw shell::CommandError(kJsonTooLarge);
  if (!shell::valid_utf8(*bytes)) throw shell::CommandError(kJsonNotUtf8);
  if (!shell::is_json_value(*bytes)) throw shell::CommandError(kJsonInvalid);
  return bytes;
}

std::string read_text_clipboard(shell::App& app) {
  platform::ClipboardContent content = clipboard(app)->read_text();
  if (!content.available) throw shell::CommandError(kClipboardNotRead);
  if (!content.bytes) return "";
  if (!shell::valid_utf8(*content.bytes)) throw shell::CommandError(kClipboardNotText);
  return *content.bytes;
}

void register_json_file_commands(shell::CommandTable& table) {
  table.add_async("save_json_file", [](shell::CommandContext& c) -> nlohmann::ordered_json {
    std::string suggested_name = c.args.text("suggestedName");
    std::string contents = c.args.text("contents");
    return save_json_file(c.app, suggested_name, contents);
  });
  // The document goes back as a JSON string holding the file's text, not as parsed JSON; null
  // means the dialog was dismissed.
  table.add_async("load_json_file", [](shell::CommandContext& c) -> nlohmann::ordered_json {
    auto text = load_json_file(c.app);
    if (!text) return nullptr;
    return *text;
  });
  table.add_main("read_text_clipboard",
                 [](shell::CommandContext& c) -> nlohmann::ordered_json { return read_text_clipboard(c.app); });
}

}  // namespace tl::exporting
