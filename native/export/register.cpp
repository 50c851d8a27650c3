/*
 * Connects the export and JSON file functions to the command table, copying the page's named
 * arguments into a request and turning a returned failure into a thrown CommandError.
 */
#include "export/register.h"

#include "export/export.h"
#include "export/json_files.h"

namespace tl::exporting {

void register_commands(shell::CommandTable& table) {
  table.add_async("run_local_export", [](shell::CommandContext& context) -> shell::Json {
    LocalExportRequest request;
    request.base64 = context.args.text("base64");
    request.file_name = context.args.text("fileName");
    request.metadata = context.args.text("metadata");
    request.format = context.args.text("format");
    request.prepare = context.args.boolean("prepare");
    request.allow_omissions = context.args.boolean("allowOmissions");
    request.project_id = context.args.optional_text("projectId");  // accepted, not used
    auto answer = run_local_export(context.app, request);
    if (!answer) throw shell::CommandError(answer.error());
    // Moved, not copied, because the Base64 text of a font can be large.
    return std::move(*answer);
  });
  register_json_file_commands(table);
}

}  // namespace tl::exporting
