/*
 * Turns a Base64 font and its metadata text into files in a temporary work folder, runs the engine
 * over them and gives back the engine's output file as Base64. The request is checked before the
 * folder is made, and failures found here are returned with a message, not thrown.
 */
#include "export/export.h"

#include <sys/stat.h>

#include <filesystem>

#include "engine/bytes.h"
#include "engine/command.h"
#include "engine/whole_file.h"
#include "shell/strict_json.h"

namespace tl::exporting {
namespace {

namespace fs = std::filesystem;
using platform::Failure;

}  // namespace

platform::Result<std::string> run_local_export(shell::App& app, const LocalExportRequest& request) {
  auto bytes = engine::decode_base64(request.base64);
  if (!bytes) return Failure{kExportFontDataInvalid};
  // The limit applies to the decoded bytes; the Base64 text is about a third longer, four
  // characters for three bytes.
  if (!engine::font_size_allowed(bytes->size())) return Failure{kExportFontTooLarge};
  if (request.format != "glyphs" && request.format != "ufo") return Failure{kExportFormatUnsupported};
  if (!shell::parse_json_value(request.metadata)) return Failure{kExportMetadataInvalid};

  auto work = engine::WorkFolder::create(app, kExportWorkPrefix);
  if (!work) return Failure{kExportWorkspaceNotCreated};
  // From here on the work folder goes when `work` does, whatever the outcome.
  const fs::path folder = (*work)->path();

  std::string input_name = engine::sanitize_file_name(request.file_name);
  if (input_name.empty() || input_name == "." || input_name == "..") input_name = "font.bin";
  const fs::path input_folder = folder / kExportInputFolder;
  const fs::path input = input_folder / input_name;
  const fs::path metadata = folder / "metadata.json";
  // The chain fixes the order: the font can only be written once its folder exists.
  if (::mkdir(input_folder.c_str(), 0700) != 0 || !engine::write_whole_file(input, *bytes) ||
      !engine::write_whole_file(metadata, request.metadata))
    return Failure{kExportNotPrepared};
  // The font is on disk now, so its memory is released before the engine runs.
  bytes.reset();

  const fs::path output = folder / (request.format == "glyphs" ? "font.glyphs" : "font.ufo.zip");
  auto run = engine::run_engine_once(
      app, {"export", engine::path_text(input), input_name, engine::path_text(metadata), request.format,
            engine::path_text(output), request.prepare ? "1" : "0", request.allow_omissions ? "1" : "0"});
  if (!run) return Failure{run.error()};
  if (!run->success()) return Failure{engine::engine_failure_text(*run, kExportFailed)};

  // A successful run alone is not enough; the output must also be readable.
  engine::WholeFile file = engine::read_whole_file(output);
  if (file.status != engine::WholeFile::Status::ok) return Failure{kExportNotCreated};
  return engine::encode_base64(file.bytes);
}

}  // namespace tl::exporting
