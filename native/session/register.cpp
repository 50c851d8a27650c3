#include "session/register.h"

#include "session/google_sign_in.h"
#include "session/local_commands.h"
#include "session/resume.h"
#include "session/sign_in.h"

namespace tl::session {

namespace {

// The bodies answer their records as ordered values, so that the keys reach
// the page in the record's fixed order (a plain Json would sort them).
using Ordered = nlohmann::ordered_json;

}  // namespace

void register_commands(shell::CommandTable& table) {
  table.add_main("current_account",
                 [](shell::CommandContext& c) -> Ordered { return current_account(c.app); });
  table.add_main("remembered_credentials", [](shell::CommandContext& c) -> Ordered {
    return remembered_credentials(c.window);
  });
  table.add_main("sign_out", [](shell::CommandContext& c) -> Ordered {
    sign_out(c.app, c.window);
    return nullptr;
  });
  table.add_async("resume_session", [](shell::CommandContext& c) -> Ordered {
    return resume_result_json(resume_session(c.app, c.window));
  });
  table.add_async("sign_in", [](shell::CommandContext& c) -> Ordered {
    std::string email = c.args.text("email");
    std::string password = c.args.text("password");
    return sign_in_result_json(sign_in(c.app, c.window, email, password));
  });
  table.add_async("google_sign_in", [](shell::CommandContext& c) -> Ordered {
    return sign_in_result_json(google_sign_in(c.app, c.window));
  });
}

}  // namespace tl::session
