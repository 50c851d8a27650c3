/*
 * Connects command names that a page can call to the engine's font functions. A handler reads the
 * arguments it needs from the context, calls one engine function and gives its result back as
 * ordered JSON. Functions that return a platform::Result share one helper, so a failure leaves the
 * handler as an exception and only a success becomes an answer. No state is kept between commands
 * here; what lasts lives in the application passed along as context.app.
 */
#include "engine/font_commands.h"

#include "engine/intake.h"
#include "engine/preview.h"

namespace tl::engine {
namespace {

using Ordered = nlohmann::ordered_json;

// Takes the Result by value so that the success value can be moved out. A failure is thrown as a
// CommandError with the Result's own error text.
template <typename T>
T answer_or_throw(platform::Result<T> answer) {
  if (!answer) throw shell::CommandError(answer.error());
  return std::move(*answer);
}

}  // namespace

void register_font_commands(shell::CommandTable& table) {
  table.add_main("choose_font", [](shell::CommandContext& context) -> Ordered {
    // This only starts a background task, so the null answer says nothing about whether a font was
    // chosen or opened.
    choose_font(context.app);
    return nullptr;
  });

  table.add_async("choose_font_for_import", [](shell::CommandContext& context) -> Ordered {
    // A dismissed dialog is a success holding JSON null, so it does not throw.
    return answer_or_throw(choose_font_for_import(context.app));
  });

  table.add_main("read_dropped_font", [](shell::CommandContext& context) -> Ordered {
    const std::string path = context.args.text("path");
    return answer_or_throw(read_dropped_font(path));
  });

  table.add_async("inspect_local_binary", [](shell::CommandContext& context) -> Ordered {
    const std::string base64 = context.args.text("base64");
    const std::string file_name = context.args.text("fileName");
    const std::string selection = context.args.text("selection");
    return answer_or_throw(inspect_local_binary(context.app, base64, file_name, selection));
  });

  table.add_async("inspect_local_ufo", [](shell::CommandContext& context) -> Ordered {
    const std::string base64 = context.args.text("base64");
    const std::string file_name = context.args.text("fileName");
    return answer_or_throw(inspect_local_ufo(context.app, base64, file_name));
  });

  table.add_async("run_local_preview", [](shell::CommandContext& context) -> Ordered {
    LocalPreviewRequest request;
    request.kind = context.args.text("kind");
    request.base64 = context.args.text("base64");
    request.file_name = context.args.text("fileName");
    request.selection = context.args.text("selection");
    request.project_id = context.args.optional_text("projectId");
    (void)context.args.optional_u32("masterIndex");  // accepted, not used
    return answer_or_throw(run_local_preview(context.app, request));
  });

  table.add_main("read_local_preview", [](shell::CommandContext& context) -> Ordered {
    const std::string kind = context.args.text("kind");
    const std::string base64 = context.args.text("base64");
    const std::string selection = context.args.text("selection");
    const std::string project_id = context.args.text("projectId");
    auto answer = answer_or_throw(read_local_preview(context.app, kind, base64, selection, project_id));
    // Two layers are unwrapped: a failed Result has already thrown above, while a successful but
    // empty answer becomes null.
    return answer ? Ordered(*answer) : Ordered(nullptr);
  });
}

}  // namespace tl::engine
