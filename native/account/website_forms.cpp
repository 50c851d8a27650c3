/*
 * Submits two website forms and turns the page that comes back into a success flag and a sentence.
 * After local checks, both entry points go through submit_form with a FormKind that holds the page
 * and texts of that form. It fetches the page, takes the token out of it, and posts token and
 * fields to the same address through the same client, whose cookie jar ties the requests together.
 * Redirects are followed by hand, so that each target passes service_redirect_target before
 * anything is sent to it. Refusals come back as results, failures of the exchange as CommandError.
 */
#include "account/website_forms.h"

#include <cctype>

#include "platform/http.h"
#include "session/sign_in.h"
#include "shell/commands.h"
#include "shell/keychain.h"
#include "shell/service_client.h"

namespace tl::account {
namespace {

// As many hops as the HTTP client itself would follow.
constexpr int kMaxRedirects = 20;

constexpr std::string_view kLengthStart = "Use at least ";
constexpr std::string_view kLengthEnd = " characters for your password.";

// The sentences and markers of one of the two forms.
struct FormKind {
  const char* page;
  const char* marker;
  const char* success_message;
  const char* fallback;
  const char* form_unreadable;
  const char* token_missing;
  const char* post_failed;
  const char* response_unreadable;
};

// The initialisers go by position and all have the same type, so a swapped pair would still
// compile. The reset page's marker says the link was "created" while the message for the user says
// "sent", so the two need separate fields.
constexpr FormKind kResetForm = {kForgotPasswordPage, kResetMarker,        kResetSent,
                                 kResetNotCompleted,  kResetFormUnreadable, kResetTokenMissing,
                                 kResetNotCompleted,  kResetResponseUnreadable};

constexpr FormKind kRegistrationForm = {
    kRegisterPage,      kAccountCreated,           kAccountCreated,          kAccountNotCreated,
    kRegistrationFormUnreadable, kRegistrationTokenMissing, kAccountNotCreated,
    kRegistrationResponseUnreadable};

bool same_ascii_case_insensitive(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// No port means 443, so "host" and "host:443" count as the same place.
int effective_port(const platform::Url& url) { return url.port > 0 ? url.port : 443; }

// True when the reference starts with a scheme ("name:").
bool has_scheme(const std::string& reference) {
  if (reference.empty() || !std::isalpha(static_cast<unsigned char>(reference[0]))) return false;
  // The first character outside the scheme alphabet ends the search: "mailto:x" has a scheme,
  // while in "page.php?u=a:b" the "?" comes before the colon and the reference is relative.
  for (char c : reference) {
    if (c == ':') return true;
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
      return false;
  }
  return false;
}

std::string authority_of(const platform::Url& url) {
  // A host with a colon in it is an IPv6 address and needs brackets to keep its colons apart from
  // the port's: "::1" with port 8443 gives "[::1]:8443".
  std::string host = url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host;
  return url.port > 0 ? host + ":" + std::to_string(url.port) : host;
}

}  // namespace

std::optional<std::string> absolute_reference(const std::string& current, const std::string& reference) {
  if (has_scheme(reference)) return reference;
  auto base = platform::parse_absolute_url(current);
  if (!base || base->host.empty()) return std::nullopt;
  const std::string origin = base->scheme + "://" + authority_of(*base);
  // Two slashes must be tested before one, since "//host/x" also starts with "/" and would be
  // taken for a path on the current host.
  if (reference.rfind("//", 0) == 0) return base->scheme + ":" + reference;
  if (reference.rfind("/", 0) == 0) return origin + reference;
  const std::string path = base->path.empty() ? "/" : base->path;
  if (reference.empty() || reference[0] == '#') return origin + path;
  if (reference[0] == '?') return origin + path + reference;
  // Replaces what follows the last slash: "c.php" against the path "/a/b.php" keeps "/a/" and
  // gives "/a/c.php".
  return origin + path.substr(0, path.rfind('/') + 1) + reference;
}

bool is_redirect_status(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

namespace {

bool is_redirect(int status) { return is_redirect_status(status); }

// Sends the request and follows the redirects that stay on the service, as a
// browser would: 301, 302 and 303 turn into a GET without a body, 307 and 308
// repeat the request. A redirect elsewhere is not followed: its own reply is
// the answer. Too many hops count as a failed request.
platform::HttpResult send_on_service(platform::HttpClient& client, const shell::AppConfig& config,
                                     platform::HttpRequest request) {
  for (int hop = 0;; ++hop) {
    platform::HttpResult result = client.send(request);
    if (!result || !is_redirect(result.response->status)) return result;
    auto location = result.response->header("Location");
    if (!location) return result;
    auto target = service_redirect_target(config, request.url, *location);
    if (!target) return result;
    // Hops 0 to 19 may each lead to another request; a redirect on the service in reply to hop 20,
    // the 21st request, fails.
    if (hop == kMaxRedirects) return {std::nullopt, "too many redirects"};
    int status = result.response->status;
    // After 301, 302 or 303 a POST is replaced by a fresh GET, which leaves the form fields
    // behind; a GET or HEAD just gets the new address.
    if (status != 307 && status != 308 && request.method != "GET" && request.method != "HEAD")
      request = platform::HttpRequest::get(*target);
    else
      request.url = *target;
  }
}

// Counts the code points of UTF-8 text by skipping continuation bytes, those of the form 10xxxxxx:
// "é" is the two bytes C3 A9 and counts as one.
std::size_t unicode_length(const std::string& text) {
  std::size_t count = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

AccountActionResult submit_form(shell::App& app, const FormKind& kind,
                                std::vector<platform::FormField> fields_after_token) {
  platform::HttpClientOptions options = shell::service_client_options(app.config);
  options.cookie_jar = true;
  // If the client followed redirects itself, send_on_service would never see them and could not
  // check their targets.
  options.follow_redirects = false;
  auto client = platform::make_http_client(options);
  if (!client) throw shell::CommandError(kCouldNotInitialize);

  const std::string address = shell::service_root(app.config) + kind.page;
  auto form_page = send_on_service(*client, app.config, platform::HttpRequest::get(address));
  if (!form_page) throw shell::CommandError(kUnreachable);
  if (!form_page.response->body_complete) throw shell::CommandError(kind.form_unreadable);
  auto token = session::csrf_token(form_page.response->text());
  if (!token) throw shell::CommandError(kind.token_missing);

  std::vector<platform::FormField> fields;
  fields.push_back({"csrf_token", *token});
  for (auto& field : fields_after_token) fields.push_back(std::move(field));
  auto reply = send_on_service(*client, app.config, platform::HttpRequest::post(address).form(fields));
  if (!reply) throw shell::CommandError(kind.post_failed);
  if (!reply.response->body_complete) throw shell::CommandError(kind.response_unreadable);

  const std::string text = reply.response->text();
  // The marker is tried first, so a page that holds it counts as success even if a refusal
  // sentence also appears. A page with neither gives the form's fallback.
  if (text.find(kind.marker) != std::string::npos) return {true, kind.success_message};
  if (auto refusal = account_form_error(text)) return {false, *refusal};
  return {false, kind.fallback};
}

}  // namespace

nlohmann::ordered_json account_action_json(const AccountActionResult& result) {
  nlohmann::ordered_json j;
  j["success"] = result.success;
  j["message"] = result.message;
  return j;
}

std::optional<std::string> account_form_error(std::string_view page) {
  for (const char* sentence : KNOWN_FORM_ERRORS)
    if (page.find(sentence) != std::string_view::npos) return std::string(sentence);
  std::size_t start = page.find(kLengthStart);
  if (start == std::string_view::npos) return std::nullopt;
  // Searched from the opening half on, so the cut cannot run backwards. With the opening at 100
  // and a two-digit number, the end is found at 115, and 115 + 30 - 100 = 45 characters are
  // returned.
  std::size_t end = page.find(kLengthEnd, start);
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(page.substr(start, end + kLengthEnd.size() - start));
}

std::optional<std::string> service_redirect_target(const shell::AppConfig& config,
                                                   const std::string& current,
                                                   const std::string& location) {
  auto absolute = absolute_reference(current, location);
  if (!absolute) return std::nullopt;
  absolute = absolute->substr(0, absolute->find('#'));
  auto target = platform::parse_absolute_url(*absolute);
  auto service = platform::parse_absolute_url(shell::service_root(config));
  if (!target || !service || target->scheme != "https" || service->host.empty()) return std::nullopt;
  if (!same_ascii_case_insensitive(target->host, service->host)) return std::nullopt;
  if (effective_port(*target) != effective_port(*service)) return std::nullopt;
  return absolute;
}

AccountActionResult request_password_reset(shell::App& app, const std::string& email) {
  if (email.find('@') == std::string::npos) return {false, kEnterValidEmail};
  return submit_form(app, kResetForm, {{"email", shell::trim_unicode_white_space(email)}});
}

AccountActionResult create_account(shell::App& app, const Registration& registration) {
  if (!registration.terms) return {false, kAcceptTerms};
  // Counted in code points, so twelve "é" are enough and not six, though six already take 12
  // bytes. Unlike the other texts, the password is sent untrimmed, as spaces may belong to it.
  if (unicode_length(registration.password) < kMinimumPasswordCharacters)
    return {false, kPasswordTooShort};
  return submit_form(app, kRegistrationForm,
                     {
                         {"invite", ""},
                         {"first_name", shell::trim_unicode_white_space(registration.first_name)},
                         {"last_name", shell::trim_unicode_white_space(registration.last_name)},
                         {"email", shell::trim_unicode_white_space(registration.email)},
                         {"password", registration.password},
                         {"terms", "1"},
                     });
}

}  // namespace tl::account
