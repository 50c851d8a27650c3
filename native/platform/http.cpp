// The request builders and helpers of the HTTP client that need no library.
#include "platform/http.h"

namespace tl::platform {

HttpRequest HttpRequest::get(std::string url) {
  HttpRequest r;
  r.method = "GET";
  r.url = std::move(url);
  return r;
}

// Unlike get, this engages the body, so form, json, bytes or parts may follow but need not.
HttpRequest HttpRequest::post(std::string url) {
  HttpRequest r;
  r.method = "POST";
  r.url = std::move(url);
  // An engaged empty string is not the same as no value: the libsoup client's set_body returns
  // early for no value but attaches a zero-length body for this one.
  r.body = std::string();
  return r;
}

// Appends without looking for an earlier header of that name, so two calls with one name send
// both.
HttpRequest& HttpRequest::header(std::string name, std::string value) {
  headers.emplace_back(std::move(name), std::move(value));
  return *this;
}

HttpRequest& HttpRequest::form(const std::vector<FormField>& fields) {
  return bytes(form_urlencode(fields), "application/x-www-form-urlencoded");
}

// The replace handler writes U+FFFD for invalid UTF-8; the default handler would throw from dump
// instead.
HttpRequest& HttpRequest::json(const nlohmann::json& value) {
  return bytes(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
               "application/json");
}

// Drops any parts set before, because a sender prefers multipart over body; without the reset
// these bytes would be ignored.
HttpRequest& HttpRequest::bytes(std::string data, std::string type) {
  body = std::move(data);
  content_type = std::move(type);
  multipart.reset();
  return *this;
}

// Leaves body and content_type as they were; they come second while multipart is set.
HttpRequest& HttpRequest::parts(std::vector<MultipartPart> list) {
  multipart = std::move(list);
  return *this;
}

std::optional<std::string> find_header(const HttpHeaders& headers, const std::string& name) {
  // Folds only ASCII letters, so the result does not depend on the locale.
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  auto same = [&](const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (lower(a[i]) != lower(b[i])) return false;
    return true;
  };
  for (const auto& [key, value] : headers)
    if (same(key, name)) return value;
  return std::nullopt;
}

HttpResult HttpClient::send_streaming(const HttpRequest& request, const HttpBodySink& sink) {
  HttpResult result = send(request);
  if (!result) return result;
  HttpResponse& response = *result.response;
  std::string body = std::move(response.body);
  // A moved-from string has an unspecified value; clearing it guarantees that head sees an empty
  // body.
  response.body.clear();
  if (!sink.head(response)) {
    response.body_complete = false;
    return result;
  }
  // A zero piece size means one piece with the whole body; the added 1 keeps the step above zero.
  // With a size of 64, 150 bytes arrive as 64, 64 and 22.
  const std::size_t size = sink.piece_size ? sink.piece_size : body.size() + 1;
  for (std::size_t at = 0; at < body.size(); at += size) {
    if (!sink.piece(std::string_view(body).substr(at, size))) {
      response.body_complete = false;
      break;
    }
  }
  return result;
}

std::optional<std::string> HttpResponse::header(const std::string& name) const {
  return find_header(headers, name);
}

std::string form_urlencode(const std::vector<FormField>& fields) {
  static const char* hex = "0123456789ABCDEF";
  auto encode = [](const std::string& text, std::string& out) {
    // The byte must be unsigned: a negative char would give a negative index into hex. The two
    // bytes C3 A9 become %C3%A9.
    for (unsigned char c : text) {
      bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
      if (alnum || c == '*' || c == '-' || c == '.' || c == '_') {
        out.push_back(static_cast<char>(c));
      } else if (c == ' ') {
        out.push_back('+');
      } else {
        out.push_back('%');
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 15]);
      }
    }
  };
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) out.push_back('&');
    encode(fields[i].name, out);
    out.push_back('=');
    encode(fields[i].value, out);
  }
  return out;
}

}  // namespace tl::platform
