/*
 * Runs one Autokern request: it checks the pair data, settles the font as a file in the cache
 * folder, trims that folder and asks the persistent worker. If the worker exchange fails, the same
 * data goes to a one-shot engine run through a request file. Both ways end in answer_with, which
 * adds the font key, the elapsed time and the route taken. The font's file name is the SHA-256 of
 * its bytes plus an extension, so the returned `fontId` lets a later request name the font without
 * sending it again.
 */
#include "engine/autokern.h"

#include <algorithm>
#include <chrono>
#include <vector>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

#include "engine/bytes.h"
#include "engine/command.h"
#include "engine/temp_folder.h"
#include "engine/workers.h"
#include "platform/random.h"
#include "shell/files.h"
#include "shell/strict_json.h"

namespace tl::engine {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The key comes from the page and becomes part of a file name. Demanding 64 hexadecimal digits
// keeps separators and dots out of it.
bool is_font_key(const std::string& key) {
  if (key.size() != 64) return false;
  for (char c : key) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

// What every successful answer carries besides the engine's result.
struct Provenance {
  // A steady clock, so a change of the system time does not distort elapsedMs.
  Clock::time_point started;
  std::string font_key;
  const char* source;  // "uploaded" or "cache-id"
};

// The engine's result (an object, or null for none) with `fontId` and
// `localRuntime` set, in compact form.
platform::Result<std::string> answer_with(Json result, const Provenance& provenance,
                                          const char* worker) {
  // An engine result of null becomes an object holding just the two added members; an array or a
  // plain value is refused.
  if (result.is_null()) result = Json::object();
  if (!result.is_object()) return platform::Failure{kAutokernInvalidData};
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - provenance.started);
  result["fontId"] = provenance.font_key;
  result["localRuntime"] = {{"elapsedMs", static_cast<std::int64_t>(elapsed.count())},
                            {"source", provenance.source},
                            {"worker", worker}};
  // The replace handler keeps invalid UTF-8 in a string from making dump throw.
  return result.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The one-shot run that stands in for a failed worker exchange.
platform::Result<std::string> run_fallback(shell::App& app, const fs::path& cache,
                                           const fs::path& font, const std::string& master,
                                           const Json& data, const Provenance& provenance) {
  // A fresh UUID gives each run its own file, so parallel fallbacks do not overwrite each other's
  // request.
  const fs::path request_file = cache / ("request-" + platform::new_uuid_v4() + ".json");
  const std::string request = data.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (shell::write_file_atomically(request_file, request))
    return platform::Failure{kAutokernFallbackUnprepared};
  // Needed on every way out once the file is written. The error code keeps a failed removal from
  // throwing or hiding the real outcome.
  auto remove_request = [&] {
    std::error_code ec;
    fs::remove(request_file, ec);
  };
  auto command = local_engine_command(app);
  if (!command) {
    remove_request();
    return platform::Failure{command.error()};
  }
  // The master id is the page's text: it goes on standard input.
  command->arguments = {"autokern", font.native(), kStdinArgument, request_file.native()};
  auto run = process_runner(app)->run(*command, master);
  // Removed before the outcome is looked at, so that none of the returns below leaves the file
  // behind.
  remove_request();
  if (!run) return platform::Failure{run.error()};
  // Here the engine did run but reported failure, so its own standard error is preferred over the
  // fixed sentence.
  if (!run->success()) return platform::Failure{engine_failure_text(*run, kAutokernFailed)};
  auto result = shell::parse_json_value(run->standard_output);
  if (!result) return platform::Failure{kAutokernInvalidData};
  return answer_with(std::move(*result), provenance, "fallback");
}

}  // namespace

std::string autokern_cache_extension(const std::string& file_name) {
  // Sanitising first keeps path separators out of the extension: "My Font.ttf" gives "ttf", and
  // "a.t/f" gives "t_f".
  const std::string name = sanitize_file_name(file_name);
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return "font";
  return name.substr(dot + 1);
}

std::size_t trim_autokern_cache(shell::App& app, std::uint64_t limit, const fs::path& keep) {
  auto temp = private_temp_dir(app);
  if (!temp) return 0;
  struct Entry {
    fs::path path;
    // The last write time. run_local_autokern does not renew it when a cached font is used again.
    fs::file_time_type used;
    std::uint64_t size;
  };
  std::vector<Entry> entries;
  std::uint64_t total = 0;
  std::error_code ec;
  // A missing or unreadable folder sets `ec`, which ends the loop instead of throwing.
  for (fs::directory_iterator it(*temp / kAutokernCacheFolder, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code item;
    // is_regular_file follows links, so symbolic links need their own test to be left out.
    if (!it->is_regular_file(item) || it->is_symlink(item)) continue;
    const auto size = it->file_size(item);
    // A file may vanish between listing and reading; it is then skipped and not counted.
    if (item) continue;
    const auto used = it->last_write_time(item);
    if (item) continue;
    entries.push_back({it->path(), used, size});
    total += size;
  }
  if (total <= limit) return 0;
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.used < b.used; });
  std::size_t removed = 0;
  // With a limit of 256 MiB and three files of 100 MiB, the total of 300 loses the oldest file and
  // stops at 200. `keep` is skipped but still counted, so if it is the oldest, the second oldest
  // goes instead. A file that cannot be removed also keeps counting.
  for (const auto& entry : entries) {
    if (total <= limit) break;
    if (!keep.empty() && entry.path == keep) continue;
    std::error_code gone;
    if (fs::remove(entry.path, gone)) {
      total -= entry.size;
      ++removed;
    }
  }
  return removed;
}

platform::Result<std::string> run_local_autokern(shell::App& app, const LocalAutokernRequest& request) {
  // Started before any work, so the elapsed time covers parsing, decoding and caching too. The
  // source stays "cache-id" unless font bytes arrive.
  Provenance provenance{Clock::now(), {}, "cache-id"};

  // Pair data nested deeper than the shared limit is no pair data: the
  // request line written from it could not be printed safely.
  auto parsed = shell::parse_json_value(request.data);
  if (!parsed) return platform::Failure{kAutokernDataInvalid};
  Json data = std::move(*parsed);

  auto temp = private_temp_dir(app);
  if (!temp) return platform::Failure{kAutokernCacheUnavailable};
  const fs::path cache = *temp / kAutokernCacheFolder;
  std::error_code ec;
  fs::create_directories(cache, ec);
  if (ec || !fs::is_directory(cache, ec)) return platform::Failure{kAutokernCacheUnavailable};

  const std::string extension = autokern_cache_extension(request.file_name);

  fs::path font;
  // Font bytes win when both they and a key are sent; the key is then ignored.
  if (!request.base64 || request.base64->empty()) {
    if (!request.font_key || !is_font_key(*request.font_key))
      return platform::Failure{kAutokernCacheIdInvalid};
    provenance.font_key = *request.font_key;
    // The extension is part of the name, so a cached font is found only when the request's file
    // name has the same extension as at upload.
    font = cache / (provenance.font_key + "." + extension);
    if (!fs::is_regular_file(fs::status(font, ec))) return platform::Failure{kAutokernCacheGone};
  } else {
    auto bytes = decode_base64(*request.base64);
    if (!bytes) return platform::Failure{kAutokernFontDataInvalid};
    // Checked on the decoded size, before hashing and before anything is written.
    if (!font_size_allowed(bytes->size())) return platform::Failure{kAutokernFontTooLarge};
    provenance.source = "uploaded";
    // Equal bytes give an equal name, so a font already in the cache under this extension is not
    // written again.
    provenance.font_key = sha256_hex(*bytes);
    font = cache / (provenance.font_key + "." + extension);
    // Written through a temporary file, so that a request finding the file
    // never reads a half-written or truncated font.
    if (!fs::exists(font, ec) && shell::write_file_atomically(font, *bytes))
      return platform::Failure{kAutokernCacheWriteFailed};
  }
  // Runs after the font is in place, with its path built from the same folder, so that the
  // comparison with `keep` matches and the trim spares it.
  trim_autokern_cache(app, kAutokernCacheLimit, font);

  const std::string id = platform::new_uuid_v4();
  // `data` is moved from here on; the fallback below has to read it back from worker_request.
  Json worker_request = {{"data", std::move(data)},
                         {"fontKey", provenance.font_key},
                         {"id", id},
                         {"master", request.master},
                         {"source", path_text(font)}};
  auto answer = ask_autokern_worker(app, request_line(worker_request), id);
  // Two levels of failure: an error in `answer` itself ends the request, while an error in its
  // `result` leads to the fallback.
  if (!answer) return platform::Failure{answer.error()};
  if (answer->result)
    return answer_with(std::move(*answer->result), provenance, answer->started ? "started" : "reused");

  // The worker's error goes to standard error only; the page sees the fallback's outcome.
  std::fprintf(stderr, "%s%s\n", kAutokernFallbackNote, answer->result.error().c_str());
  std::fflush(stderr);
  return run_fallback(app, cache, font, request.master, worker_request["data"], provenance);
}

}  // namespace tl::engine
