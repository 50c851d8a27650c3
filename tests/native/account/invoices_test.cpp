#include "account/invoices.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "account/register.h"
#include "platform/dialogs.h"
#include "platform/http.h"
#include "service_process.h"
#include "session/stand_in.h"
#include "shell/commands.h"
#include "shell/suggested_name.h"

namespace tl::account {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tl::testing::logged_header;
using tl::testing::make_cookie;
using tl::testing::SessionApp;
using tl::testing::StandIn;

TEST(InvoiceTrustTest, TheDomainOrASubDomainOverHttps) {
  const std::pair<const char*, bool> cases[] = {
      {"https://example.com/i.pdf", true},
      {"https://pay.example.com/i.pdf", true},
      {"HTTPS://Files.EXAMPLE.com/i.pdf", true},
      {"https://example.com:8443/i.pdf", true},
      {"http://example.com/i.pdf", false},
      {"https://evilexample.com/i.pdf", false},
      {"https://example.com.evil.net/i.pdf", false},
      {"https://example.com@evil.net/i.pdf", false},
      {"https:///i.pdf", false},
      {"mailto:billing@example.com", false},
      {"https://.example.com/i.pdf", false},
      {"not an address", false},
  };
  for (const auto& [url, trusted] : cases) EXPECT_EQ(trusted_invoice_address(url, "example.com"), trusted) << url;
  EXPECT_FALSE(trusted_invoice_address("https://example.com/i.pdf", ""));
  EXPECT_FALSE(trusted_invoice_address("https://anything./i.pdf", ""));
}

TEST(InvoiceFileNameTest, CleanedAndEndingInPdf) {
  // Each code point outside the kept set becomes one dash, so "é" (two bytes), the emoji (four
  // bytes) and the stray byte FF give one each. The ending .pdf is added unless the name has it in
  // some letter case: INV-1.PDF stays as it is. The literal "a\xff" "b" is split because the hex
  // escape would otherwise take the b as a further digit.
  const std::pair<std::string, std::string> cases[] = {
      {"INV-1.PDF", "INV-1.PDF"}, {"a/b c", "a-b-c.pdf"}, {"é", "-.pdf"},     {"", ".pdf"},
      {"x.pdf", "x.pdf"},         {"../up", "..-up.pdf"}, {"😀.Pdf", "-.Pdf"}, {"a\xff" "b", "a-b.pdf"},
  };
  for (const auto& [suggested, name] : cases) EXPECT_EQ(invoice_file_name(suggested), name) << suggested;
  EXPECT_EQ(shell::sanitize_suggested_name("Tessolume invoice #3_ok.json"), "Tessolume-invoice--3_ok.json");
}

TEST(InvoiceRecordTest, EightMembersRequiredExtrasDropped) {
  // The closing brace is left off so that each use can append another member or close the record.
  // The amounts include a negative one and 9223372036854775807, the largest signed 64-bit integer.
  const std::string record =
      R"({"purchase":"Pro","paidAt":"2026-03-01 10:00:00","amountSubtotal":-100,"amountTax":0,)"
      R"("amountTotal":9223372036854775807,"currency":"EUR","number":"","url":"https://x/1.pdf")";
  auto read = read_invoice_response(R"({"invoices":[)" + record + R"(,"extra":true}, )" + record + "}]}");
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), 2u);
  // Comparing the printed text checks the order of the members as well as their values, and that
  // "extra" is gone.
  EXPECT_EQ(invoice_record_json(read->front()).dump(), record + "}");
  // The bodies fail for different reasons: members are missing, amountTax is given twice, invoices
  // is an object, an amount has a fraction, an amount is one above the 64-bit maximum, or invoices
  // is absent.
  const std::string invalid[] = {
      R"({"invoices":[{"purchase":"Pro"}]})",
      R"({"invoices":[)" + record + R"(,"amountTax":null}]})",
      R"({"invoices":{}})",
      R"({"invoices":[)" + std::string(record).replace(record.find("-100"), 4, "1.5") + "}]}",
      R"({"invoices":[)" + std::string(record).replace(record.find("9223372036854775807"), 19,
                                                        "9223372036854775808") + "}]}",
      R"({"other":[]})",
  };
  for (const auto& body : invalid) EXPECT_FALSE(read_invoice_response(body)) << body;
}

// The stand-in service with the payment provider beside it, started once.
struct ProviderService {
  // The static is built on first use and destroyed at normal program exit, where the destructor
  // stops the process and removes its folder.
  static ProviderService& shared() {
    static ProviderService instance;
    return instance;
  }
  ProviderService() {
    // mkdtemp writes the chosen name into its argument, so the pattern has to be a writable array.
    char pattern[] = "/tmp/tl-invoice-test-XXXXXX";
    folder = mkdtemp(pattern);
    const std::string port_file = folder + "/provider-port";
    // Port 0 leaves the choice of a free port to the system; the service reports the chosen one
    // through port_file.
    service_port = tl::testing::start_service_process(
        folder, {"--provider-port", "0", "--provider-port-file", port_file}, pid);
    // Waits up to 400 * 25 ms = 10 seconds for the port. A file that is absent or still empty
    // leaves provider_port at 0, so the loop goes on.
    for (int i = 0; i < 400 && provider_port == 0; ++i) {
      std::ifstream in(port_file);
      if (!(in >> provider_port)) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    platform::HttpClientOptions options;
    options.trusted_ca_files = {tl::testing::service_certificates() + "/ca.pem"};
    control_client = platform::make_http_client(options);
  }
  ~ProviderService() {
    // The process goes first, since the folder being removed is the one it was started on.
    tl::testing::stop_service_process(pid);
    fs::remove_all(folder);
  }
  // Ends in a slash, so paths are appended without a leading one.
  std::string provider_root() const { return "https://localhost:" + std::to_string(provider_port) + "/"; }
  // Sends a control request to the provider, up to 100 times with 50 ms between tries, so that a
  // listener still starting up does not fail the test. Just a 200 answer counts. When none comes,
  // the test is marked as failed and null is returned.
  json control(const std::string& method, const std::string& name, const json& body = nullptr) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      platform::HttpRequest request;
      request.method = method;
      request.url = provider_root() + "__control/" + name;
      if (!body.is_null()) request.json(body);
      auto result = control_client->send(request);
      if (result && result.response->status == 200) return json::parse(result.response->body);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "the provider's control " << name << " did not answer";
    return nullptr;
  }
  std::vector<json> requests() {
    const json answer = control("GET", "requests");
    std::vector<json> out;
    for (const auto& r : answer["requests"]) out.push_back(r);
    return out;
  }
  // Fetches the bytes a download is compared with; a request that fails gives empty text.
  std::string served(const std::string& path) {
    auto result = control_client->send(platform::HttpRequest::get(provider_root() + path));
    return result ? result.response->body : "";
  }

  std::string folder;
  int pid = -1;
  int service_port = 0;
  int provider_port = 0;
  std::unique_ptr<platform::HttpClient> control_client;
};

class InvoiceCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both services outlive a single test, so they are reset before anything is set up. The
    // session is seeded last, with the email from the reset's answer.
    provider_.control("POST", "reset");
    demo_ = service_.reset();
    cookie_ = service_.seed_session(demo_["email"]);
    session_.shell.cookies.cookies.push_back(make_cookie("tessolume_session", cookie_, "localhost"));
    // The app gets the same object that dialogs_ holds, so a test can queue answers and later read
    // which dialogs were shown.
    session_.app.provide<platform::FileDialogs>(dialogs_);
    char pattern[] = "/tmp/tl-invoice-save-XXXXXX";
    saves_ = mkdtemp(pattern);
  }
  void TearDown() override { fs::remove_all(saves_); }

  // Works as a command run by name, which must be registered. The answer is ordered_json, so the
  // order of the members reaches the comparisons of printed text.
  std::pair<bool, nlohmann::ordered_json> call(const std::string& name, const json& args = json::object()) {
    static shell::CommandTable table = [] {
      shell::CommandTable t;
      register_commands(t);
      return t;
    }();
    auto answer = shell::run_command(*table.find(name), session_.app, session_.main, args);
    if (answer.ok) return {true, answer.value};
    return {false, answer.error};
  }

  std::pair<bool, nlohmann::ordered_json> download(const std::string& path, const std::string& name = "INV-1.pdf") {
    return call("download_invoice", {{"url", provider_.provider_root() + path}, {"suggestedName", name}});
  }

  // Sets an answer of the payment provider; answers of the member service are set through
  // service_.script.
  void script(const json& spec) { provider_.control("POST", "script", spec); }

  // Binary mode keeps the bytes as they are for exact comparison. A file that cannot be opened
  // reads as empty text.
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  StandIn& service_ = StandIn::shared();
  ProviderService& provider_ = ProviderService::shared();
  SessionApp session_;
  std::shared_ptr<platform::ScriptedFileDialogs> dialogs_ = std::make_shared<platform::ScriptedFileDialogs>();
  json demo_;
  std::string cookie_;
  fs::path saves_;
};

TEST_F(InvoiceCommandTest, TheListCarriesTheMemberHeadersAndKeepsOrder) {
  auto [ok, list] = call("list_invoices");
  ASSERT_TRUE(ok) << list;
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["number"], "TL-2026-0002");
  EXPECT_EQ(list[0]["url"], "");
  auto log = service_.requests(kInvoicesEndpoint);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(logged_header(log[0], "Cookie"), "tessolume_session=" + cookie_);
  EXPECT_EQ(logged_header(log[0], "X-Tessolume-Desktop"), "1");
  EXPECT_EQ(logged_header(log[0], "User-Agent"), "Tessolume Desktop/1.0.5");

  // The same kind of record with an added "secret" member: the expected text holds the known
  // members in their order and nothing else.
  const std::string record = R"({"purchase":"P","paidAt":"2026-01-01","amountSubtotal":1,"amountTax":2,)"
                             R"("amountTotal":3,"currency":"EUR","number":"N","url":"")";
  service_.script({{"path", kInvoicesEndpoint}, {"status", 200},
                   {"body", R"({"invoices":[)" + record + R"(,"secret":"x"}]})"}});
  auto [extra_ok, extra] = call("list_invoices");
  ASSERT_TRUE(extra_ok);
  EXPECT_EQ(extra.dump(), "[" + record + "}]");
}

TEST_F(InvoiceCommandTest, ListFailures) {
  // A 401 asks the member to sign in, while a 500 or a 302 reads as not loaded. The record in the
  // 200 answer lacks url, and one incomplete record makes the whole answer invalid.
  const std::pair<json, std::string> cases[] = {
      {{{"status", 401}, {"json", {{"error", "session_expired"}}}}, kInvoicesSignIn},
      {{{"status", 500}, {"json", {{"error", "down"}}}}, kInvoicesNotLoaded},
      {{{"status", 302}, {"headers", {{"Location", "https://localhost:1/"}}}, {"body", ""}}, kInvoicesNotLoaded},
      {{{"status", 200}, {"body", R"({"invoices":[{"purchase":"P","paidAt":"","amountSubtotal":1,"amountTax":2,)"
                                  R"("amountTotal":3,"currency":"EUR","number":"N"}]})"}},
       kInvoiceServiceInvalid},
      {{{"drop", true}}, kInvoiceServiceUnreachable},
  };
  for (const auto& [spec, sentence] : cases) {
    json s = spec;
    s["path"] = kInvoicesEndpoint;
    service_.script(s);
    auto [ok, answer] = call("list_invoices");
    EXPECT_FALSE(ok);
    EXPECT_EQ(answer, sentence) << spec;
  }
  // Signed out, the command must stop before sending. The log is cleared first, because the cases
  // above have filled it.
  session_.shell.cookies.cookies.clear();
  service_.control("DELETE", "requests");
  EXPECT_EQ(call("list_invoices").second, kInvoicesSignIn);
  EXPECT_TRUE(service_.requests(kInvoicesEndpoint).empty());
}

TEST_F(InvoiceCommandTest, ADownloadSavesTheProvidersBytesWithoutCookies) {
  const fs::path target = saves_ / "saved.pdf";
  // The choice is queued before the command runs, because the command asks for the target while it
  // is running.
  dialogs_->answer(target);
  auto [ok, answer] = download("invoices/TL-7.pdf", "a/b c");
  ASSERT_TRUE(ok) << answer;
  EXPECT_TRUE(answer.is_null());
  EXPECT_EQ(read(target), provider_.served("invoices/TL-7.pdf"));
  // Searching backwards from position 0 can match just at the start, so this is a test of the
  // prefix.
  EXPECT_EQ(read(target).rfind("%PDF-", 0), 0u);
  auto shown = dialogs_->shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].kind, platform::ScriptedFileDialogs::Kind::save);
  EXPECT_EQ(shown[0].request.title, "Save Tessolume invoice");
  EXPECT_EQ(shown[0].request.proposed_name, "a-b-c.pdf");
  EXPECT_EQ(shown[0].request.filter.label, "PDF document");
  EXPECT_EQ(shown[0].request.filter.extensions, std::vector<std::string>{"pdf"});
  auto log = provider_.requests();
  // Calling served above also asks the provider, so the log may hold more than one entry. The
  // command's own request came first and is log[0].
  ASSERT_GE(log.size(), 1u);
  EXPECT_EQ(logged_header(log[0], "Cookie"), "");
  EXPECT_EQ(logged_header(log[0], "X-Tessolume-Desktop"), "");
  EXPECT_EQ(logged_header(log[0], "User-Agent"), "Tessolume Desktop/1.0.5");

  // Dismissed: nothing written.
  const fs::path other = saves_ / "other.pdf";
  // A dismissed dialog is a success with a null answer, not an error.
  dialogs_->answer(std::nullopt);
  auto [dismissed, none] = download("invoices/TL-8.pdf");
  EXPECT_TRUE(dismissed);
  EXPECT_TRUE(none.is_null());
  EXPECT_FALSE(fs::exists(other));
}

TEST_F(InvoiceCommandTest, TheDocumentCheckAndTheStatus) {
  // A document must begin with %PDF-, so "%PDF" is one byte short. The status is judged before the
  // content: the 404 body begins correctly and still reads as not returned.
  const std::pair<json, std::string> cases[] = {
      {{{"status", 200}, {"body", "%PDF"}}, kInvoiceNotPdf},
      {{{"status", 200}, {"body", "<html><body>Invoice</body></html>"}}, kInvoiceNotPdf},
      {{{"status", 200}, {"body", ""}}, kInvoiceNotPdf},
      {{{"status", 404}, {"body", "%PDF-1.4 but missing"}}, kInvoiceNotReturned},
      {{{"drop", true}}, kInvoiceNotDownloaded},
  };
  for (const auto& [spec, sentence] : cases) {
    json s = spec;
    s["path"] = "invoices/X.pdf";
    script(s);
    auto [ok, answer] = download("invoices/X.pdf");
    EXPECT_FALSE(ok);
    EXPECT_EQ(answer, sentence) << spec;
  }
  EXPECT_TRUE(dialogs_->shown().empty()) << "no dialog before the document passes";

  const fs::path target = saves_ / "exact.pdf";
  dialogs_->answer(target);
  // The five bytes of the mark alone are the shortest document that passes, and they are saved
  // unchanged.
  script({{"path", "invoices/X.pdf"}, {"status", 200}, {"body", "%PDF-"}});
  EXPECT_TRUE(download("invoices/X.pdf").first);
  EXPECT_EQ(read(target), "%PDF-");
}

TEST_F(InvoiceCommandTest, EveryRedirectHopIsChecked) {
  const fs::path target = saves_ / "followed.pdf";
  dialogs_->answer(target);
  // The chain runs from A to B over a 302 with a relative Location, then to C over a 307 with an
  // absolute one. The saved bytes must be those of C.
  script({{"path", "invoices/A.pdf"}, {"status", 302}, {"headers", {{"Location", "/invoices/B.pdf"}}}});
  script({{"path", "invoices/B.pdf"}, {"status", 307},
          {"headers", {{"Location", provider_.provider_root() + "invoices/C.pdf"}}}});
  ASSERT_TRUE(download("invoices/A.pdf").first);
  EXPECT_EQ(read(target), provider_.served("invoices/C.pdf"));

  // A hop to 127.0.0.1 or to plain http is refused before it is requested.
  const std::string loopback = "https://127.0.0.1:" + std::to_string(provider_.provider_port) + "/invoices/D.pdf";
  const std::string plain = "http://localhost:" + std::to_string(provider_.provider_port) + "/invoices/E.pdf";
  for (const std::string& location : {loopback, plain}) {
    // Cleared in each round, so that a single entry in the log proves the refused address was
    // never asked for.
    provider_.control("DELETE", "requests");
    script({{"path", "invoices/A.pdf"}, {"status", 302}, {"headers", {{"Location", location}}}});
    auto [ok, answer] = download("invoices/A.pdf");
    EXPECT_FALSE(ok);
    EXPECT_EQ(answer, kInvoiceUrlUntrusted) << location;
    auto log = provider_.requests();
    ASSERT_EQ(log.size(), 1u) << location;
    EXPECT_EQ(log[0]["path"], "invoices/A.pdf");
  }

  // Twenty-one hops are too many.
  script({{"path", "invoices/loop.pdf"}, {"status", 302}, {"headers", {{"Location", "/invoices/loop.pdf"}}},
          {"times", 21}});
  // Too many hops read as a failed download, not as an address that is refused.
  EXPECT_EQ(download("invoices/loop.pdf").second, kInvoiceNotDownloaded);
}

TEST_F(InvoiceCommandTest, AFailedSaveKeepsTheEarlierFile) {
  const fs::path locked = saves_ / "locked";
  fs::create_directory(locked);
  const fs::path earlier = locked / "invoice.pdf";
  { std::ofstream(earlier) << "earlier invoice"; }
  // Without write permission on the folder no file can be created or renamed in it, though the
  // earlier file itself keeps its own permissions. The expected failure thus depends on the save
  // making a new file in the folder instead of writing over the old one.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  dialogs_->answer(earlier);
  auto [ok, answer] = download("invoices/TL-9.pdf");
  // Permissions come back before the checks, so TearDown can delete the folder even when one of
  // them fails.
  fs::permissions(locked, fs::perms::owner_all);
  if (geteuid() == 0) {
    // root writes into a read-only folder: the save succeeds instead.
    EXPECT_TRUE(ok);
  } else {
    EXPECT_FALSE(ok);
    EXPECT_EQ(answer, kInvoiceNotSaved);
    EXPECT_EQ(read(earlier), "earlier invoice");
  }
  // A folder in place of the file cannot be replaced either way.
  dialogs_->answer(saves_);
  EXPECT_EQ(download("invoices/TL-9.pdf").second, kInvoiceNotSaved);
  EXPECT_TRUE(fs::is_directory(saves_));

  // The space after the port makes the first address unreadable, which has its own sentence. The
  // second is well formed but its host is not accepted.
  EXPECT_EQ(call("download_invoice", {{"url", "https://localhost:1 /x"}, {"suggestedName", ""}}).second,
            kInvoiceUrlInvalid);
  EXPECT_EQ(call("download_invoice", {{"url", "https://127.0.0.1/x.pdf"}, {"suggestedName", ""}}).second,
            kInvoiceUrlUntrusted);
}

}  // namespace
}  // namespace tl::account
