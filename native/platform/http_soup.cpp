// The HTTP client on libsoup 3.
#include <libsoup/soup.h>

#include <cstring>

#include "platform/http.h"
#include "platform/soup_cookie.h"

namespace tl::platform {
namespace {

// A CR or LF inside a header would end its line early and let the rest pass as another header.
bool has_line_break(const std::string& text) {
  return text.find('\r') != std::string::npos || text.find('\n') != std::string::npos;
}

// Returns a reference that the caller must release, or nullptr unless the text parses as http or
// https with a non-empty host. The scheme is compared without regard to case.
GUri* parse_http_uri(const std::string& text) {
  GUri* uri = g_uri_parse(text.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
  if (!uri) return nullptr;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  bool http = scheme && (g_ascii_strcasecmp(scheme, "https") == 0 ||
                         g_ascii_strcasecmp(scheme, "http") == 0);
  if (!http || !host || !*host) {
    g_uri_unref(uri);
    return nullptr;
  }
  return uri;
}

// Owns one libsoup session, an optional jar attached to it, and the extra authorities. Both send
// calls run through exchange and differ only in where the body goes.
class SoupClient : public HttpClient {
 public:
  // Takes over one reference to each certificate in the list; the destructor gives them back.
  SoupClient(const HttpClientOptions& options, std::vector<GTlsCertificate*> authorities)
      : follow_redirects_(options.follow_redirects), authorities_(std::move(authorities)) {
    session_ = soup_session_new();
    if (!options.user_agent.empty())
      soup_session_set_user_agent(session_, options.user_agent.c_str());
    if (options.timeout) {
      // The same number limits how long a socket operation may block and how long an unused
      // connection is kept. It is not a limit on the whole transfer: a slow body that keeps
      // arriving can take longer.
      auto seconds = static_cast<guint>(options.timeout->count());
      soup_session_set_timeout(session_, seconds);
      soup_session_set_idle_timeout(session_, seconds);
    }
    if (options.cookie_jar) {
      jar_ = soup_cookie_jar_new();
      soup_cookie_jar_set_accept_policy(jar_, SOUP_COOKIE_JAR_ACCEPT_ALWAYS);
      // The session takes its own reference to the jar, so jar_ stays valid for the cookie queries
      // and is released separately in the destructor.
      soup_session_add_feature(session_, SOUP_SESSION_FEATURE(jar_));
    }
  }

  ~SoupClient() override {
    if (jar_) g_object_unref(jar_);
    g_object_unref(session_);
    for (GTlsCertificate* ca : authorities_) g_object_unref(ca);
  }

  HttpResult send(const HttpRequest& request) override { return exchange(request, nullptr); }

  HttpResult send_streaming(const HttpRequest& request, const HttpBodySink& sink) override {
    return exchange(request, &sink);
  }

  // Checks the address and headers, sends the message, then reads the body to a string or to the
  // sink. Failures before the response headers arrive give an error and no response; later ones
  // still give a response, marked incomplete. A null sink means collecting the body.
  HttpResult exchange(const HttpRequest& request, const HttpBodySink* sink) {
    HttpResult result;
    GUri* uri = parse_http_uri(request.url);
    if (!uri) {
      result.error = "the address is not an absolute http or https address";
      return result;
    }
    // Runs before the message exists, so the address is the only thing to release on refusal.
    for (const auto& [name, value] : request.headers) {
      if (name.empty() || has_line_break(name) || has_line_break(value)) {
        g_uri_unref(uri);
        result.error = "a header holds a line break";
        return result;
      }
    }
    SoupMessage* message = soup_message_new_from_uri(request.method.c_str(), uri);
    // The message holds the address itself by now, so this reference can go whether or not it was
    // created.
    g_uri_unref(uri);
    if (!message) {
      result.error = "the request could not be formed";
      return result;
    }
    if (!follow_redirects_) soup_message_add_flags(message, SOUP_MESSAGE_NO_REDIRECT);
    // Emitted only when the normal verification found a problem with the server's certificate; the
    // handler then has the last word.
    g_signal_connect(message, "accept-certificate", G_CALLBACK(on_accept_certificate), this);

    SoupMessageHeaders* out = soup_message_get_request_headers(message);
    for (const auto& [name, value] : request.headers)
      soup_message_headers_append(out, name.c_str(), value.c_str());
    set_body(message, request);

    GError* error = nullptr;
    // Returns once the status and headers are in; the body is still to be read from the stream.
    GInputStream* stream = soup_session_send(session_, message, nullptr, &error);
    if (!stream) {
      result.error = error ? error->message : "the request failed";
      if (error) g_error_free(error);
      g_object_unref(message);
      return result;
    }
    HttpResponse response;
    response.status = static_cast<int>(soup_message_get_status(message));
    // The callback runs once per header line, so repeated names such as Set-Cookie stay separate
    // entries.
    soup_message_headers_foreach(
        soup_message_get_response_headers(message),
        [](const char* name, const char* value, gpointer data) {
          static_cast<HttpHeaders*>(data)->emplace_back(name, value);
        },
        &response.headers);
    // Status and headers must be filled in before this, as read_pieces hands the response to the
    // sink's head. It does not write to response.body, which therefore stays empty when streaming.
    response.body_complete = sink ? read_pieces(stream, response, *sink)
                                  : read_all(stream, response.body);
    g_object_unref(stream);
    g_object_unref(message);
    result.response = std::move(response);
    return result;
  }

  std::string jar_cookie_header(const std::string& url) override {
    if (!jar_) return {};
    GUri* uri = parse_http_uri(url);
    if (!uri) return {};
    // TRUE asks as an HTTP request would, so HttpOnly cookies are included.
    char* header = soup_cookie_jar_get_cookies(jar_, uri, TRUE);
    g_uri_unref(uri);
    // The jar gives null when no cookie applies, which must not reach the string constructor.
    std::string out = header ? header : "";
    g_free(header);
    return out;
  }

  std::vector<Cookie> jar_cookies(const std::string& url) override {
    std::vector<Cookie> out;
    if (!jar_) return out;
    GUri* uri = parse_http_uri(url);
    if (!uri) return out;
    GSList* list = soup_cookie_jar_get_cookie_list(jar_, uri, TRUE);
    g_uri_unref(uri);
    for (GSList* l = list; l; l = l->next) {
      out.push_back(cookie_from_soup(static_cast<SoupCookie*>(l->data)));
    }
    // The list and its cookies belong to the caller, so both are freed once each cookie has been
    // converted.
    g_slist_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
    return out;
  }

 private:
  // Must run after the request's own headers were appended: a non-empty content type replaces a
  // Content-Type among them, while an empty one leaves it alone.
  static void set_body(SoupMessage* message, const HttpRequest& request) {
    if (request.multipart) {
      SoupMultipart* multipart = soup_multipart_new(SOUP_FORM_MIME_TYPE_MULTIPART);
      for (const MultipartPart& part : *request.multipart) {
        if (part.filename) {
          // Copies the data, so the message does not depend on the request's memory.
          GBytes* bytes = g_bytes_new(part.value.data(), part.value.size());
          soup_multipart_append_form_file(multipart, part.name.c_str(), part.filename->c_str(),
                                          part.content_type.c_str(), bytes);
          g_bytes_unref(bytes);
        } else {
          soup_multipart_append_form_string(multipart, part.name.c_str(), part.value.c_str());
        }
      }
      GBytes* body = nullptr;
      // Writes the Content-Type with the chosen boundary into the headers. The next call therefore
      // passes no type, which leaves that header in place.
      soup_multipart_to_message(multipart, soup_message_get_request_headers(message), &body);
      soup_multipart_free(multipart);
      soup_message_set_request_body_from_bytes(message, nullptr, body);
      g_bytes_unref(body);
      return;
    }
    if (!request.body) return;
    GBytes* bytes = g_bytes_new(request.body->data(), request.body->size());
    soup_message_set_request_body_from_bytes(
        message, request.content_type.empty() ? nullptr : request.content_type.c_str(), bytes);
    g_bytes_unref(bytes);
  }

  // Appends until the stream ends (a read of 0). On a failed read it returns false and body keeps
  // what came before.
  static bool read_all(GInputStream* stream, std::string& body) {
    char buffer[65536];
    while (true) {
      GError* error = nullptr;
      gssize n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, &error);
      if (n < 0) {
        if (error) g_error_free(error);
        return false;
      }
      if (n == 0) return true;
      body.append(buffer, static_cast<std::size_t>(n));
    }
  }

  // Returns true only when the stream ended normally and the sink accepted everything. If head
  // refuses, nothing is read.
  static bool read_pieces(GInputStream* stream, const HttpResponse& head, const HttpBodySink& sink) {
    if (!sink.head(head)) return false;
    // A buffer of size zero could never make progress, so a zero piece size falls back to 65536.
    std::string buffer(sink.piece_size ? sink.piece_size : 65536, '\0');
    while (true) {
      GError* error = nullptr;
      gsize n = 0;
      // Keeps reading until the buffer is full, the stream ends or an error occurs, whatever sizes
      // the network delivers. With 65536, a body of 150000 bytes gives pieces of 65536, 65536 and
      // 18928.
      gboolean ok = g_input_stream_read_all(stream, buffer.data(), buffer.size(), &n, nullptr, &error);
      if (error) g_error_free(error);
      // Delivered before the failure check, because n also counts bytes that arrived ahead of an
      // error.
      if (n > 0 && !sink.piece(std::string_view(buffer.data(), n))) return false;
      if (!ok) return false;
      // A short fill means the end. A body that is an exact multiple of the piece size takes one
      // more read, which yields 0 bytes and no call to the sink.
      if (n < buffer.size()) return true;
    }
  }

  // A certificate that the system's authorities do not vouch for is accepted
  // only when it verifies, for the host asked for, against one of the
  // configured authorities.
  static gboolean on_accept_certificate(SoupMessage* message, GTlsCertificate* peer,
                                        GTlsCertificateFlags, gpointer data) {
    auto* self = static_cast<SoupClient*>(data);
    GUri* uri = soup_message_get_uri(message);
    const char* host = uri ? g_uri_get_host(uri) : nullptr;
    if (!host) return FALSE;
    int port = g_uri_get_port(uri);
    // The identity makes the verification below check the host name as well as the chain. The port
    // falls back to 443 when the address has none.
    GSocketConnectable* identity =
        g_network_address_new(host, static_cast<guint16>(port > 0 ? port : 443));
    bool trusted = false;
    for (GTlsCertificate* ca : self->authorities_)
      if (g_tls_certificate_verify(peer, identity, ca) == 0) trusted = true;
    g_object_unref(identity);
    return trusted;
  }

  SoupSession* session_ = nullptr;
  SoupCookieJar* jar_ = nullptr;
  bool follow_redirects_;
  // Read by on_accept_certificate during a send, so the references must last as long as the
  // client.
  std::vector<GTlsCertificate*> authorities_;
};

}  // namespace

// All files must load: one failure releases the certificates gathered so far and gives no client,
// rather than one that trusts fewer authorities than configured.
std::unique_ptr<HttpClient> make_http_client(const HttpClientOptions& options) {
  std::vector<GTlsCertificate*> authorities;
  for (const std::string& file : options.trusted_ca_files) {
    GError* error = nullptr;
    GList* list = g_tls_certificate_list_new_from_file(file.c_str(), &error);
    // A file can be read without error and still contain no certificate; the empty list counts as
    // a failure too.
    if (error || !list) {
      if (error) g_error_free(error);
      g_list_free_full(list, g_object_unref);
      for (GTlsCertificate* ca : authorities) g_object_unref(ca);
      return nullptr;
    }
    for (GList* l = list; l; l = l->next) authorities.push_back(G_TLS_CERTIFICATE(l->data));
    // Frees only the list cells; the certificate references now belong to the vector.
    g_list_free(list);
  }
  return std::make_unique<SoupClient>(options, std::move(authorities));
}

// GUri accepts host names that no resolver would; these characters (and
// controls) never stand in one, an IPv6 literal's colons aside.
bool valid_host(const std::string& host) {
  // Must come first, since the colons of an IPv6 address would fail the character test below.
  if (g_hostname_is_ip_address(host.c_str())) return true;
  for (unsigned char c : host)
    if (c <= 0x20 || c == 0x7f || std::strchr("#%/:<>?@[\\]^|", c)) return false;
  return true;
}

std::optional<Url> parse_absolute_url(const std::string& text) {
  // Without flags GUri percent-decodes the components, so valid_host and the returned path see
  // decoded text: %20 in a path comes back as a space.
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return std::nullopt;
  Url url;
  url.scheme = g_uri_get_scheme(uri) ? g_uri_get_scheme(uri) : "";
  for (char& c : url.scheme) c = g_ascii_tolower(c);
  url.host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
  // An empty host passes this check, so an address without one still gives a Url with host "".
  if (!valid_host(url.host)) {
    g_uri_unref(uri);
    return std::nullopt;
  }
  url.port = g_uri_get_port(uri);
  url.path = g_uri_get_path(uri) ? g_uri_get_path(uri) : "";
  g_uri_unref(uri);
  return url;
}

std::string HttpResponse::text() const {
  std::string charset;
  if (auto type = header("Content-Type")) {
    GHashTable* params = nullptr;
    const char* parsed = nullptr;
    // A throwaway header set, used only to let libsoup parse the type's parameters.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", type->c_str());
    parsed = soup_message_headers_get_content_type(headers, &params);
    if (parsed && params) {
      // The string belongs to the table, so it is copied before the table is released.
      const char* value = static_cast<const char*>(g_hash_table_lookup(params, "charset"));
      if (value) charset = value;
    }
    if (params) g_hash_table_unref(params);
    soup_message_headers_unref(headers);
  }
  bool utf8 = charset.empty() || g_ascii_strcasecmp(charset.c_str(), "utf-8") == 0 ||
              g_ascii_strcasecmp(charset.c_str(), "utf8") == 0;
  if (!utf8) {
    gsize written = 0;
    gchar* converted = g_convert(body.data(), static_cast<gssize>(body.size()), "UTF-8",
                                 charset.c_str(), nullptr, &written, nullptr);
    // Conversion fails for an unknown charset or for bytes invalid in it; the body is then treated
    // as UTF-8 below.
    if (converted) {
      std::string out(converted, written);
      g_free(converted);
      return out;
    }
  }
  gchar* valid = g_utf8_make_valid(body.data(), static_cast<gssize>(body.size()));
  std::string out = valid;
  g_free(valid);
  return out;
}

}  // namespace tl::platform
