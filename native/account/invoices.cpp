/*
 * Lists invoices through the member's cookie session and downloads one PDF over a separate client
 * that carries no session. A list reply is accepted as a whole or not at all: the strict readers
 * turn it into records, which are written back out as ordered JSON. A download passes the address
 * check before the first request and again before each redirect, then has its status, completeness
 * and signature tested, and only then is the member asked where to save it.
 */
#include "account/invoices.h"

#include <limits>
#include <variant>

#include "account/website_forms.h"
#include "platform/dialogs.h"
#include "platform/http.h"
#include "projects/service_request.h"
#include "shell/commands.h"
#include "shell/cookies.h"
#include "shell/files.h"
#include "shell/service_client.h"
#include "shell/strict_json.h"
#include "shell/suggested_name.h"
#include "shell/utf8.h"

namespace tl::account {
namespace {

using nlohmann::json;

// The JSON library stores a parsed non-negative integer as unsigned and a negative one as signed,
// hence two branches. 9223372036854775807 is accepted and one more is refused, since the cast
// would turn it negative; 12.0 is a float and is refused too.
std::int64_t signed_amount(const json& value) {
  if (value.is_number_unsigned()) {
    if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      throw shell::StrictReadError("amount");
    return static_cast<std::int64_t>(value.get<std::uint64_t>());
  }
  if (!value.is_number_integer()) throw shell::StrictReadError("amount");
  return value.get<std::int64_t>();
}

InvoiceRecord invoice_from(const shell::StrictObject& o) {
  InvoiceRecord r;
  r.purchase = o.text("purchase");
  r.paid_at = o.text("paidAt");
  r.amount_subtotal = signed_amount(o.value("amountSubtotal"));
  r.amount_tax = signed_amount(o.value("amountTax"));
  r.amount_total = signed_amount(o.value("amountTotal"));
  r.currency = o.text("currency");
  r.number = o.text("number");
  r.url = o.text("url");
  return r;
}

// A dialog service registered with the application takes precedence; the GTK dialogs are made only
// when there is none.
std::shared_ptr<platform::FileDialogs> file_dialogs(shell::App& app) {
  auto dialogs = app.service<platform::FileDialogs>();
  return dialogs ? dialogs : platform::make_gtk_file_dialogs();
}

}  // namespace

std::optional<std::vector<InvoiceRecord>> read_invoice_response(std::string_view body) {
  using Records = std::vector<InvoiceRecord>;
  return shell::read_strict_object<Records>(body, [](const shell::StrictObject& o) {
    const json& list = o.value("invoices");
    if (!list.is_array()) throw shell::StrictReadError("invoices");
    Records records;
    for (const json& item : list) {
      if (!item.is_object()) throw shell::StrictReadError("invoice");
      // The item is written back to text because the strict reader works on text. A single
      // unreadable record fails the entire list, so a member never sees a list with gaps.
      auto record = shell::read_strict_object<InvoiceRecord>(item.dump(), invoice_from);
      if (!record) throw shell::StrictReadError("invoice");
      records.push_back(std::move(*record));
    }
    return records;
  });
}

nlohmann::ordered_json invoice_record_json(const InvoiceRecord& r) {
  nlohmann::ordered_json j;
  j["purchase"] = r.purchase;
  j["paidAt"] = r.paid_at;
  j["amountSubtotal"] = r.amount_subtotal;
  j["amountTax"] = r.amount_tax;
  j["amountTotal"] = r.amount_total;
  j["currency"] = r.currency;
  j["number"] = r.number;
  j["url"] = r.url;
  return j;
}

nlohmann::ordered_json invoice_list_json(const std::vector<InvoiceRecord>& records) {
  // Starting from an explicit array makes an empty list come out as [] and not as null.
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& r : records) list.push_back(invoice_record_json(r));
  return list;
}

std::string payment_domain(const shell::AppConfig& config) {
  if (!config.raw.is_object()) return "";
  auto it = config.raw.find("paymentDomain");
  // A value that is not a string counts as unset, and the empty domain then makes
  // trusted_invoice_address refuse every address.
  return it != config.raw.end() && it->is_string() ? it->get<std::string>() : "";
}

bool trusted_invoice_address(const std::string& url, const std::string& domain) {
  if (domain.empty()) return false;
  auto parsed = platform::parse_absolute_url(url);
  if (!parsed || parsed->scheme != "https") return false;
  const std::string host = shell::ascii_lowercase(parsed->host);
  const std::string wanted = shell::ascii_lowercase(domain);
  if (host == wanted) return true;
  // The dot must be part of the match and something must stand before it. For the domain b.c, the
  // host a.b.c passes (5 characters against more than 4), .b.c fails on length, and ab.c fails
  // because it lacks the dot.
  return host.size() > wanted.size() + 1 && host.ends_with("." + wanted);
}

std::string invoice_file_name(const std::string& suggested_name) {
  std::string name = shell::sanitize_suggested_name(suggested_name);
  // Tested after the cleaning, so the ending is judged on the name the dialog will propose:
  // Bill.PDF stays as it is, Bill becomes Bill.pdf.
  if (shell::ascii_lowercase(name).ends_with(".pdf")) return name;
  return name + ".pdf";
}

std::vector<InvoiceRecord> list_invoices(shell::App& app, const platform::WindowPtr& window) {
  if (!shell::parsed_service_root(app.config)) throw shell::CommandError(shell::kInvalidServiceUrl);
  std::string cookie;
  // Without a window there are no cookies to read, which ends in the same sign-in sentence as an
  // empty jar, before a client is made.
  if (window) {
    for (const auto& c : shell::service_cookies(app.config, *window)) {
      // Pairs are joined in the Cookie header's form, as in a=1; b=2, with no separator at either
      // end.
      if (!cookie.empty()) cookie += "; ";
      cookie += shell::cookie_pair_text(c);
    }
  }
  if (cookie.empty()) throw shell::CommandError(kInvoicesSignIn);
  auto client = projects::member_http_client(app);
  if (!client) throw shell::CommandError(kInvoiceConnection);
  projects::MemberRequest request;
  request.path = kInvoicesEndpoint;
  request.cookie = cookie;
  auto sent = projects::send_member_request(app, *client, request);
  if (std::holds_alternative<projects::MemberRequestFailure>(sent))
    throw shell::CommandError(kInvoiceServiceUnreachable);
  const auto& reply = std::get<projects::MemberReply>(sent);
  if (reply.status >= 200 && reply.status <= 299) {
    if (!reply.body) throw shell::CommandError(kInvoiceServiceInvalid);
    auto records = read_invoice_response(*reply.body);
    if (!records) throw shell::CommandError(kInvoiceServiceInvalid);
    return *records;
  }
  // A session the service no longer accepts reads like a missing one, because signing in again is
  // the remedy for both.
  if (reply.status == 401) throw shell::CommandError(kInvoicesSignIn);
  throw shell::CommandError(kInvoicesNotLoaded);
}

void download_invoice(shell::App& app, const std::string& url, const std::string& suggested_name) {
  // Checked apart from the trust test so that a malformed address gets its own sentence.
  if (!platform::parse_absolute_url(url)) throw shell::CommandError(kInvoiceUrlInvalid);
  const std::string domain = payment_domain(app.config);
  if (!trusted_invoice_address(url, domain)) throw shell::CommandError(kInvoiceUrlUntrusted);

  // No jar, no cookie, no desktop header; redirects are followed here, one
  // checked hop at a time.
  platform::HttpClientOptions options;
  options.user_agent = shell::kServiceUserAgent;
  options.follow_redirects = false;
  options.trusted_ca_files = shell::configured_authorities(app.config);
  auto client = platform::make_http_client(options);
  if (!client) throw shell::CommandError(kInvoiceDownloadClient);

  std::string address = url;
  platform::HttpResult result;
  // Hop 0 is the original address. With a limit of 20 the loop sends at most 21 requests: a
  // redirect with a Location in the twenty-first reply throws.
  for (int hop = 0;; ++hop) {
    result = client->send(platform::HttpRequest::get(address));
    if (!result) throw shell::CommandError(kInvoiceNotDownloaded);
    if (!is_redirect_status(result.response->status)) break;
    auto location = result.response->header("Location");
    // A redirect that names no target cannot be followed; it leaves the loop and is judged by the
    // status test below like any final reply.
    if (!location) break;
    if (hop == kInvoiceRedirectLimit) throw shell::CommandError(kInvoiceNotDownloaded);
    // A relative Location is resolved against the address just requested, not the first one. The
    // result must pass the trust check before it is requested, so a trusted host cannot send the
    // download elsewhere.
    auto next = absolute_reference(address, *location);
    if (!next || !trusted_invoice_address(*next, domain)) throw shell::CommandError(kInvoiceUrlUntrusted);
    // A fragment is not part of an HTTP request, so it is cut off; with no '#', find gives npos
    // and substr keeps the whole text.
    address = next->substr(0, next->find('#'));
  }
  const platform::HttpResponse& response = *result.response;
  if (response.status < 200 || response.status > 299) throw shell::CommandError(kInvoiceNotReturned);
  // Needed beside the signature test, since a body cut off midway would still begin like a PDF.
  if (!response.body_complete) throw shell::CommandError(kInvoiceNotRead);
  if (response.body.size() < 5 || response.body.compare(0, 5, "%PDF-") != 0)
    throw shell::CommandError(kInvoiceNotPdf);

  // The dialog opens only once the document is in memory and accepted, so no one picks a place for
  // a file that cannot be delivered.
  platform::FileDialogRequest dialog{kInvoiceDialogTitle, invoice_file_name(suggested_name),
                                     {kInvoiceFilterLabel, {"pdf"}}};
  auto chosen = file_dialogs(app)->save_file(dialog);
  if (!chosen) return;
  // A true result here means the write failed.
  if (shell::write_file_atomically(*chosen, response.body)) throw shell::CommandError(kInvoiceNotSaved);
}

}  // namespace tl::account
