// A small HTTPS client (libsoup 3) for every request the application makes.
//
//   auto client = platform::make_http_client({.user_agent = "Tessolume Desktop/1.0.5",
//                                             .cookie_jar = true});
//   if (!client) ...                       // could not be built
//   auto result = client->send(platform::HttpRequest::post(url).form({{"a", "1"}}));
//   if (!result) ...                       // the request could not be completed
//   const platform::HttpResponse& reply = *result.response;
//   reply.status, reply.header("Location"), reply.body, reply.body_complete
//
// Each client is built for one operation and used from one thread at a time;
// its calls block that thread (use it from the asynchronous runtime, never from
// the main thread). Redirects are not followed unless the options say so: a
// redirect status is then an ordinary reply. Server certificates must verify
// against the system's authorities or one of `trusted_ca_files`; there is no
// way to accept a certificate that verifies against neither.
//
// Code that talks to the maker's service builds its options with
// `shell::service_client_options(config)` (shell/service_client.h), which
// fills in the user agent and the configured authorities.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/webview.h"  // Cookie

namespace tl::platform {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// The value of the first header of that name (any letter case).
std::optional<std::string> find_header(const HttpHeaders& headers, const std::string& name);

struct FormField {
  std::string name;
  std::string value;
};

// One part of a multipart/form-data body: a text field, or a file when
// `filename` is set.
struct MultipartPart {
  std::string name;
  std::string value;  // the text, or the file's bytes
  std::optional<std::string> filename;
  std::string content_type = "application/octet-stream";  // of a file part
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  // Sent after the client's own headers (user agent, the jar's cookies).
  HttpHeaders headers;
  // The body with its content type; nothing for a request without a body.
  std::optional<std::string> body;
  std::string content_type;
  // When set, the body is these parts as multipart/form-data (the boundary
  // is chosen when the request is sent) and `body` is ignored.
  std::optional<std::vector<MultipartPart>> multipart;

  static HttpRequest get(std::string url);
  // A POST with an empty body and no content type until one is set.
  static HttpRequest post(std::string url);

  HttpRequest& header(std::string name, std::string value);
  // application/x-www-form-urlencoded, the fields in the order given.
  HttpRequest& form(const std::vector<FormField>& fields);
  // application/json, written compactly.
  HttpRequest& json(const nlohmann::json& value);
  HttpRequest& bytes(std::string data, std::string type);
  HttpRequest& parts(std::vector<MultipartPart> parts);
};

struct HttpResponse {
  int status = 0;
  HttpHeaders headers;  // in the order received
  std::string body;
  // False when the status and headers arrived but the body could not be
  // received whole; `body` then holds what arrived.
  bool body_complete = true;

  // The first header of that name (any letter case).
  std::optional<std::string> header(const std::string& name) const;
  // The body as UTF-8 text, decoded from the charset that the content type
  // names (UTF-8 when it names none or one that is unknown); invalid
  // sequences become U+FFFD.
  std::string text() const;
  bool success() const { return status >= 200 && status <= 299; }
};

// The outcome of one request: a response, or nothing when the request could
// not be completed (no connection, TLS refused, a transport failure, an
// invalid address). `error` says why, for diagnostics; it is never shown to
// the designer and holds no request data.
struct HttpResult {
  std::optional<HttpResponse> response;
  std::string error;
  explicit operator bool() const { return response.has_value(); }
};

struct HttpClientOptions {
  std::string user_agent;
  // A private cookie jar, empty at first: cookies that replies set are kept
  // and sent with the client's later requests. Without it nothing is kept.
  bool cookie_jar = false;
  bool follow_redirects = false;
  // Nothing: wait as long as the connection lives.
  std::optional<std::chrono::seconds> timeout;
  // PEM files of authorities trusted besides the system's.
  std::vector<std::string> trusted_ca_files;
};

// A body received in pieces: `head` gets the status and headers (with an
// empty body) before the first piece; each piece follows as it arrives. Either
// answering false stops the transfer, and the result then reports an
// incomplete body.
struct HttpBodySink {
  std::function<bool(const HttpResponse& head)> head;
  std::function<bool(std::string_view piece)> piece;
  // The size of a piece: each holds this many bytes, the last fewer.
  std::size_t piece_size = 64 * 1024;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  virtual HttpResult send(const HttpRequest& request) = 0;
  // Like send, but the body goes to `sink` instead of the response (whose
  // body stays empty). This default receives the whole body first.
  virtual HttpResult send_streaming(const HttpRequest& request, const HttpBodySink& sink);
  // The Cookie header value the jar would send with a request to `url`
  // (each cookie as name=value, joined by "; "); empty without a jar.
  virtual std::string jar_cookie_header(const std::string& url) = 0;
  // The jar's cookies that apply to `url`, in the order of that header, with
  // their domain, path, flags and expiry (nothing for a session cookie).
  virtual std::vector<Cookie> jar_cookies(const std::string& url) = 0;
};

// A libsoup client; nullptr when it cannot be built (an authority file that
// does not load).
std::unique_ptr<HttpClient> make_http_client(const HttpClientOptions& options);

// An absolute address taken apart (GUri, strict).
struct Url {
  std::string scheme;  // lower case
  std::string host;    // without brackets for IPv6
  int port = -1;       // -1 when the address names none
  std::string path;
};
std::optional<Url> parse_absolute_url(const std::string& text);

// The application/x-www-form-urlencoded serialisation of the fields in order:
// letters, digits and "*-._" stay, a space becomes "+", every other byte is
// written as %XX.
std::string form_urlencode(const std::vector<FormField>& fields);

}  // namespace tl::platform
