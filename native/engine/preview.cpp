/*
 * Makes font previews for the page with the local engine and keeps them in two caches, one per
 * project and one for the machine. The font bytes, kind and selection are hashed into a file name,
 * which run_local_preview looks for in the project's folder and then in the machine's. On a miss
 * it asks the persistent worker, falls back to a one-shot engine run when that exchange fails, and
 * stores the result in the caches. read_local_preview looks only in the project's cache and
 * generates nothing. Fonts and previews cross the interface as base64, and failures come back as
 * sentences.
 */
#include "engine/preview.h"

#include <openssl/evp.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/bytes.h"
#include "engine/command.h"
#include "engine/whole_file.h"
#include "engine/workers.h"
#include "platform/random.h"
#include "shell/commands.h"
#include "shell/files.h"
#include "shell/keychain.h"

namespace tl::engine {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

// Measured on the steady clock, so a change of the system time cannot distort the logged
// durations.
long long elapsed_ms(Clock::time_point started) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
}

void log_line(const std::string& text) {
  std::fprintf(stderr, "%s%s\n", kPreviewLogPrefix, text.c_str());
  std::fflush(stderr);
}

// create_directories also answers false when the folder already exists, so its result and error
// are ignored and is_directory decides: true for a new or an existing folder, false when creation
// failed or a file is in the way.
bool make_folder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  return fs::is_directory(folder, ec);
}

// A cached preview: its bytes when it reads whole. An empty file is no
// preview, so it counts as a miss like every other failure.
std::optional<std::string> cached_preview(const std::optional<fs::path>& file) {
  if (!file) return std::nullopt;
  WholeFile read = read_whole_file(*file);
  if (read.status != WholeFile::Status::ok || read.bytes.empty()) return std::nullopt;
  return std::move(read.bytes);
}

void store_preview(const std::optional<fs::path>& file, std::string_view bytes) {
  // A cache that cannot be written only costs the next request a rebuild.
  if (file) (void)shell::write_file_atomically(*file, bytes);
}

struct PreviewOperation {
  const char* kind;
  const char* operation;
};

constexpr PreviewOperation kOperations[] = {
    {"glyphs", "preview-glyphs"}, {"ufo", "preview-ufo"}, {"binary", "preview-binary"}};

// Matches the kind exactly, letter case included; anything else gives null, which generate_preview
// turns into kPreviewKindUnsupported.
const char* operation_for(const std::string& kind) {
  for (const auto& entry : kOperations)
    if (kind == entry.kind) return entry.operation;
  return nullptr;
}

// The engine's arguments after the operation, paths as text.
std::vector<std::string> preview_arguments(const std::string& kind, const fs::path& input,
                                           const fs::path& output, const std::string& selection) {
  // Each operation has its own argument order: binary puts the selection last, ufo takes none, and
  // glyphs puts it before the output. An unknown kind would also fall through to the glyphs order,
  // so generate_preview looks up the operation first.
  const std::string in = path_text(input), out = path_text(output);
  if (kind == "binary") return {in, out, selection};
  if (kind == "ufo") return {in, out};
  return {in, selection, out};
}

// The engine input's name in the work folder: the page's file name made safe,
// "font.bin" when that leaves nothing usable (also a name that would be the
// folder itself, its parent or the output).
std::string input_file_name(const std::string& file_name) {
  std::string name = sanitize_file_name(file_name);
  // Refusing the output's name keeps the engine's input and output from being one and the same
  // file.
  if (name.empty() || name == "." || name == ".." || name == kPreviewOutputName) return "font.bin";
  return name;
}

platform::Result<fs::path> projects_folder(shell::App& app) {
  auto folder = app.service<ProjectsFolder>();
  // Both the service and its resolve function must be there before the call; lacking either gives
  // the same sentence.
  if (!folder || !folder->resolve) return platform::Failure{kProjectsFolderUnknown};
  return folder->resolve(app);
}

// Generation through the preview worker, else one one-shot run; the bytes of
// the written preview, or the request's sentence.
platform::Result<std::string> generate_preview(shell::App& app, const LocalPreviewRequest& request,
                                               std::string_view font) {
  auto work = WorkFolder::create(app, kPreviewWorkPrefix);
  if (!work) return platform::Failure{kPreviewWorkspaceNotCreated};
  const fs::path input = (*work)->path() / input_file_name(request.file_name);
  const fs::path output = (*work)->path() / kPreviewOutputName;
  if (!write_whole_file(input, font)) return platform::Failure{kPreviewFontNotPrepared};

  const char* operation = operation_for(request.kind);
  if (!operation) return platform::Failure{kPreviewKindUnsupported};
  const auto arguments = preview_arguments(request.kind, input, output, request.selection);

  const std::string id = platform::new_uuid_v4();
  const Json line = {{"arguments", arguments}, {"id", id}, {"operation", operation}};
  // There are two levels of failure. A failed result means that the slot's lock or the worker's
  // start failed, and it ends the request; a contained text means that the exchange itself failed,
  // and it leads to the one-shot run below. An empty inner value is success.
  auto exchange = ask_preview_worker(app, request_line(line), id);
  if (!exchange) return platform::Failure{exchange.error()};
  if (const auto& worker_error = *exchange) {
    log_line("persistent worker unavailable (" + *worker_error + "); retrying once");
    // The selection (the one text of the page's) goes on standard input.
    std::vector<std::string> one_shot{operation};
    const auto on_command_line = preview_arguments(request.kind, input, output, kStdinArgument);
    one_shot.insert(one_shot.end(), on_command_line.begin(), on_command_line.end());
    // The ufo arguments have no place for a selection, so its standard input stays empty.
    const std::string_view selection = request.kind == "ufo" ? std::string_view() : request.selection;
    auto run = run_engine_once(app, std::move(one_shot), selection);
    if (!run) return platform::Failure{run.error()};
    if (!run->success()) return platform::Failure{engine_failure_text(*run, *worker_error)};
  }

  // Both routes write to the same output path, so a reported success still has to show itself in
  // the file: a missing, unreadable or empty one fails the request.
  WholeFile written = read_whole_file(output);
  if (written.status != WholeFile::Status::ok || written.bytes.empty())
    return platform::Failure{kPreviewNotCreated};
  // The bytes are a member of a local, which a plain return would copy, hence the explicit move.
  return std::move(written.bytes);
}

}  // namespace

// Feeds the three parts one after another into SHA-256, whose 32 bytes become 64 hexadecimal
// characters. The order of the parts belongs to the key: changing it would leave existing cache
// files unfound.
std::string preview_cache_key(std::string_view font, std::string_view kind,
                              std::string_view selection) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr);
  for (std::string_view part : {font, kind, selection})
    EVP_DigestUpdate(context.get(), part.data(), part.size());
  EVP_DigestFinal_ex(context.get(), digest, &length);
  return shell::lowercase_hex(std::string_view(reinterpret_cast<const char*>(digest), length));
}

std::string preview_cache_file_name(const std::string& key) { return key + kPreviewFileSuffix; }

// Accepts exactly 64 hexadecimal digits, the marker, a version of one or more digits and the
// extension. For example, 64 digits followed by "-project-metrics-v12.ttf" make 64 + 18 + 2 + 4 =
// 88 characters and pass; without the 12 the version is empty and the name is refused.
bool valid_preview_cache_file_name(std::string_view name) {
  constexpr std::string_view kMarker = "-project-metrics-v";
  constexpr std::string_view kExtension = ".ttf";
  if (!name.ends_with(kExtension)) return false;
  const std::string_view stem = name.substr(0, name.size() - kExtension.size());
  const auto marker = stem.find(kMarker);
  // find gives the first marker or npos, so this one comparison refuses both a missing marker and
  // a digest of another length, and keeps the substr calls below in range.
  if (marker != 64) return false;
  for (char c : stem.substr(0, 64))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  const std::string_view version = stem.substr(64 + kMarker.size());
  if (version.empty()) return false;
  for (char c : version)
    if (c < '0' || c > '9') return false;
  return true;
}

platform::Result<std::string> run_local_preview(shell::App& app, const LocalPreviewRequest& request) {
  const auto started = Clock::now();
  auto font = decode_base64(request.base64);
  if (!font) return platform::Failure{kPreviewFontDataInvalid};
  if (!font_size_allowed(font->size())) return platform::Failure{kPreviewFontTooLarge};

  const std::string file_name =
      preview_cache_file_name(preview_cache_key(*font, request.kind, request.selection));

  // The project's own cache, only for a project identifier that is a UUID
  // (so that it can name nothing but one folder of the projects folder).
  std::optional<fs::path> project_file;
  // A missing or malformed identifier is no error here: the request goes on with the machine cache
  // alone.
  const auto project_id =
      request.project_id ? platform::parse_uuid(*request.project_id) : std::nullopt;
  if (project_id) {
    auto projects = projects_folder(app);
    if (!projects) return platform::Failure{projects.error()};
    // The canonical (lower-case) identifier names the project's folder.
    const fs::path folder = *projects / *project_id / kProjectPreviewsFolder;
    if (!make_folder(folder)) return platform::Failure{kProjectPreviewsNotCreated};
    project_file = folder / file_name;
  }

  if (app.paths.cache_dir.empty()) return platform::Failure{kCacheFolderUnknown};
  const fs::path machine_folder = fs::path(app.paths.cache_dir) / kMachinePreviewsFolder;
  if (!make_folder(machine_folder)) return platform::Failure{kMachinePreviewsNotCreated};
  const std::optional<fs::path> machine_file = machine_folder / file_name;

  // An absent project file counts as a miss. The first hit returns at once, without running the
  // engine or writing to either folder.
  for (const auto& file : {project_file, machine_file}) {
    if (auto hit = cached_preview(file)) {
      log_line("cache hit in " + std::to_string(elapsed_ms(started)) + " ms");
      return encode_base64(*hit);
    }
  }

  auto generated = generate_preview(app, request, *font);
  if (!generated) return generated;
  // Both folders get the same bytes under the same name; without a project the first call does
  // nothing.
  store_preview(project_file, *generated);
  store_preview(machine_file, *generated);
  log_line("generated in " + std::to_string(elapsed_ms(started)) + " ms");
  return encode_base64(*generated);
}

platform::Result<std::optional<std::string>> read_local_preview(shell::App& app,
                                                                const std::string& kind,
                                                                const std::string& base64,
                                                                const std::string& selection,
                                                                const std::string& project_id) {
  // An identifier that is no UUID answers like a preview that was never saved, before the font is
  // even decoded.
  const auto canonical_id = platform::parse_uuid(project_id);
  if (!canonical_id) return std::optional<std::string>();
  auto font = decode_base64(base64);
  if (!font) return platform::Failure{kPreviewFontDataInvalid};
  // The name must be built just as in run_local_preview, from the same bytes, kind and selection,
  // or a saved preview is not found.
  const std::string file_name = preview_cache_file_name(preview_cache_key(*font, kind, selection));
  auto projects = projects_folder(app);
  if (!projects) return platform::Failure{projects.error()};
  // No folder is created for a lookup, so a project without a previews folder also reads as
  // missing and gives an empty value; other read failures are reported as errors.
  WholeFile read = read_whole_file(*projects / *canonical_id / kProjectPreviewsFolder / file_name);
  if (read.status == WholeFile::Status::missing) return std::optional<std::string>();
  if (read.status != WholeFile::Status::ok) return platform::Failure{kSavedPreviewUnreadable};
  return std::optional<std::string>(encode_base64(read.bytes));
}

}  // namespace tl::engine
