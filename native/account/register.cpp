#include "account/register.h"

#include "account/updates.h"
#include "account/website_forms.h"

namespace tl::account {

namespace {

// The replies go out as ordered values: {"success", "message"} in that order
// (a plain Json would sort the keys).
using Ordered = nlohmann::ordered_json;

}  // namespace

void register_commands(shell::CommandTable& table) {
  register_update_commands(table);
  table.add_async("request_password_reset", [](shell::CommandContext& c) -> Ordered {
    std::string email = c.args.text("email");
    return account_action_json(request_password_reset(c.app, email));
  });
  table.add_async("create_account", [](shell::CommandContext& c) -> Ordered {
    Registration registration;
    registration.first_name = c.args.text("firstName");
    registration.last_name = c.args.text("lastName");
    registration.email = c.args.text("email");
    registration.password = c.args.text("password");
    registration.terms = c.args.boolean("terms");
    return account_action_json(create_account(c.app, registration));
  });
}

}  // namespace tl::account
