/*
 * Connects the names the page calls to the account functions. Each handler copies its arguments
 * out of the context, calls one function and turns the result into ordered JSON; a CommandError
 * thrown below is not caught here and passes to the command table's caller. The command names and
 * argument keys are the contract with the page, so renaming one here breaks its callers.
 */
#include "account/register.h"

#include "account/forum.h"
#include "account/invoices.h"
#include "account/member_account.h"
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
  // Registration and password reset receive only the application, unlike the member commands
  // below, which also need the calling window for its cookies.
  table.add_async("create_account", [](shell::CommandContext& c) -> Ordered {
    Registration registration;
    registration.first_name = c.args.text("firstName");
    registration.last_name = c.args.text("lastName");
    registration.email = c.args.text("email");
    registration.password = c.args.text("password");
    registration.terms = c.args.boolean("terms");
    return account_action_json(create_account(c.app, registration));
  });
  table.add_async("get_member_account", [](shell::CommandContext& c) -> Ordered {
    return member_account_json(get_member_account(c.app, c.window));
  });
  table.add_async("update_member_account", [](shell::CommandContext& c) -> Ordered {
    // Read one statement at a time, which fixes the order; C++ leaves the order of evaluation
    // among call arguments unspecified.
    std::string first_name = c.args.text("firstName");
    std::string last_name = c.args.text("lastName");
    std::string company = c.args.text("company");
    std::string forum_nickname = c.args.text("forumNickname");
    return member_account_update_json(
        update_member_account(c.app, c.window, first_name, last_name, company, forum_nickname));
  });
  table.add_async("change_member_password", [](shell::CommandContext& c) -> Ordered {
    std::string current_password = c.args.text("currentPassword");
    std::string new_password = c.args.text("newPassword");
    std::string confirmation = c.args.text("passwordConfirmation");
    // The message converts to a JSON string, so the page receives plain text here and not an
    // object.
    return change_member_password(c.app, c.window, current_password, new_password, confirmation);
  });
  table.add_async("list_invoices", [](shell::CommandContext& c) -> Ordered {
    return invoice_list_json(list_invoices(c.app, c.window));
  });
  table.add_async("download_invoice", [](shell::CommandContext& c) -> Ordered {
    std::string url = c.args.text("url");
    std::string suggested_name = c.args.text("suggestedName");
    download_invoice(c.app, url, suggested_name);
    // Becomes JSON null, both after a save and after a dismissed dialog, so the page cannot tell
    // the two apart.
    return nullptr;
  });
  table.add_async("forum_get", [](shell::CommandContext& c) -> Ordered {
    std::string view = c.args.text("view");
    // Handed on in whatever JSON type it has; forum_query ignores parameters that are not an
    // object.
    nlohmann::json parameters = c.args.json("parameters");
    return forum_get(c.app, c.window, view, parameters);
  });
  table.add_async("forum_action", [](shell::CommandContext& c) -> Ordered {
    nlohmann::json payload = c.args.json("payload");
    return forum_action(c.app, c.window, payload);
  });
}

}  // namespace tl::account
