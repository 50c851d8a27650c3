/*
 * Connects the page's command names to the engine functions that do the work. Each handler here
 * reads its arguments by name, calls one function and turns a reported error into a CommandError.
 * The pending font is reached through the app's shared PendingFontState, which the take and
 * acknowledge commands both use.
 */
#include "engine/register.h"

#include "engine/autokern.h"
#include "engine/font_commands.h"
#include "engine/glyphs.h"
#include "engine/opened_font.h"

namespace tl::engine {

void register_commands(shell::CommandTable& table) {
  table.add_async("run_local_autokern", [](shell::CommandContext& context) -> shell::Json {
    LocalAutokernRequest request;
    request.base64 = context.args.optional_text("base64");
    request.font_key = context.args.optional_text("fontKey");
    request.file_name = context.args.text("fileName");
    request.master = context.args.text("master");
    request.data = context.args.text("data");
    (void)context.args.optional_text("projectId");  // accepted, not used
    auto answer = run_local_autokern(context.app, request);
    if (!answer) throw shell::CommandError(answer.error());
    // Dereferencing the result does not name a local variable, so without the move the whole
    // answer would be copied.
    return std::move(*answer);
  });

  // The ordered JSON type keeps the payload's keys in insertion order, where nlohmann's default
  // type would sort them.
  table.add_main("take_opened_font", [](shell::CommandContext& context) -> nlohmann::ordered_json {
    return take_opened_font(context.app.state<PendingFontState>());
  });
  table.add_main("acknowledge_opened_font", [](shell::CommandContext& context) -> shell::Json {
    // An absent identifier stays an empty optional, distinct from an empty text, since the match
    // treats the two differently.
    auto project_id = context.args.optional_text("projectId");
    acknowledge_opened_font(context.app.state<PendingFontState>(), project_id);
    return nullptr;
  });

  table.add_main("launch_glyphs", [](shell::CommandContext& context) -> shell::Json {
    // The sense is reversed here: a returned value is the error, and an empty one means success.
    if (auto error = launch_glyphs(context.app)) throw shell::CommandError(*error);
    return nullptr;
  });
  table.add_async("prepare_glyphs_preview", [](shell::CommandContext& context) -> shell::Json {
    auto base64 = context.args.text("base64");
    auto file_name = context.args.text("fileName");
    auto master = context.args.text("master");
    auto answer = prepare_glyphs_preview(context.app, base64, file_name, master);
    if (!answer) throw shell::CommandError(answer.error());
    return std::move(*answer);
  });
  table.add_async("save_bundled_glyphs_plugin", [](shell::CommandContext& context) -> shell::Json {
    auto saved = save_bundled_glyphs_plugin(context.app);
    if (!saved) throw shell::CommandError(saved.error());
    return *saved;
  });

  register_font_commands(table);
}

}  // namespace tl::engine
