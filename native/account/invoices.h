// The member's invoices: the list from the service's invoice endpoint, and
// the download of one invoice PDF from the payment provider's trusted
// addresses into a file the member chooses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/webview.h"
#include "shell/app.h"

namespace tl::account {

inline constexpr const char* kInvoicesEndpoint = "desktop-app/invoices.php";

inline constexpr const char* kInvoicesSignIn = "Sign in again to view your invoices.";
inline constexpr const char* kInvoiceConnection = "Could not initialize the invoice connection.";
inline constexpr const char* kInvoiceServiceUnreachable = "The invoice service could not be reached.";
inline constexpr const char* kInvoiceServiceInvalid = "The invoice service returned an invalid response.";
inline constexpr const char* kInvoicesNotLoaded = "Your invoices could not be loaded.";

inline constexpr const char* kInvoiceUrlInvalid = "The invoice URL is invalid.";
inline constexpr const char* kInvoiceUrlUntrusted = "The invoice URL is not a trusted Stripe address.";
inline constexpr const char* kInvoiceDownloadClient = "Could not initialize the invoice download.";
inline constexpr const char* kInvoiceNotDownloaded = "The invoice PDF could not be downloaded.";
inline constexpr const char* kInvoiceNotReturned = "Stripe did not return the invoice PDF.";
inline constexpr const char* kInvoiceNotRead = "The invoice PDF could not be read.";
inline constexpr const char* kInvoiceNotPdf = "Stripe returned an invalid invoice document.";
inline constexpr const char* kInvoiceNotSaved = "The invoice PDF could not be saved at that location.";

inline constexpr const char* kInvoiceDialogTitle = "Save Tessolume invoice";
inline constexpr const char* kInvoiceFilterLabel = "PDF document";

// Redirects the download follows itself, each hop checked.
inline constexpr int kInvoiceRedirectLimit = 20;

struct InvoiceRecord {
  std::string purchase;
  std::string paid_at;
  std::int64_t amount_subtotal = 0;
  std::int64_t amount_tax = 0;
  std::int64_t amount_total = 0;
  std::string currency;
  std::string number;
  std::string url;
};

// InvoiceResponse's `invoices`: nothing when the reply, or any record of it,
// lacks one of the eight members or has one of another type.
std::optional<std::vector<InvoiceRecord>> read_invoice_response(std::string_view body);

// The eight members in their order.
nlohmann::ordered_json invoice_record_json(const InvoiceRecord& record);
nlohmann::ordered_json invoice_list_json(const std::vector<InvoiceRecord>& records);

// The trusted payment-provider domain of the configuration ("paymentDomain";
// empty when unset).
std::string payment_domain(const shell::AppConfig& config);

// Whether `url` is an https address whose host (ASCII letters lower-cased)
// is `domain` or ends with "." and `domain`. An empty domain trusts nothing.
bool trusted_invoice_address(const std::string& url, const std::string& domain);

// The proposed file name: the cleaned suggestion, with ".pdf" appended
// unless it already ends so (in any letter case).
std::string invoice_file_name(const std::string& suggested_name);

// The commands; each throws CommandError with its sentence.
std::vector<InvoiceRecord> list_invoices(shell::App& app, const platform::WindowPtr& window);
// Nothing to answer: saved, or the dialog was dismissed.
void download_invoice(shell::App& app, const std::string& url, const std::string& suggested_name);

}  // namespace tl::account
