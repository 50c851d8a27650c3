/*
 * Builds the application context from compiled-in data and answers page requests from the same
 * bundle. build_app_context parses the configuration first, because the policy, capability and
 * update feed are all derived from context.config, and it throws when a required part is absent.
 * serve_page_request turns an address into a list of candidate keys and tries them through
 * bundle_lookup, which decompresses the entry anew on each call. HTML then passes through
 * build_page_policy, which calls back into hash_lookup here. Requests change no shared state in
 * this code.
 */
#include "context/context.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "context/bundle_data.h"
#include "context/page_policy.h"
#include "context/text.h"
#include "shell/utf8.h"

namespace tl::context {
namespace {

using Json = nlohmann::json;

// "label" is the one required key. A missing label, or a key present with the wrong type, throws a
// Json::exception, which build_app_context turns into its "incomplete" error.
platform::WindowSpec window_from(const Json& w) {
  platform::WindowSpec spec;
  spec.label = w.at("label").get<std::string>();
  spec.title = w.value("title", std::string());
  spec.url = page_url(w.value("url", std::string("index.html")));
  spec.width = w.value("width", 800);
  spec.height = w.value("height", 600);
  // Set only when present, so that otherwise the defaults of WindowSpec stand.
  if (w.contains("minWidth")) spec.min_width = w.at("minWidth").get<int>();
  if (w.contains("minHeight")) spec.min_height = w.at("minHeight").get<int>();
  spec.centered = w.value("center", false);
  spec.visible = w.value("visible", true);
  spec.focused = w.value("focus", true);
  return spec;
}

std::optional<std::string> decompress(const char* data, std::size_t size) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  std::string out;
  const auto* next_in = reinterpret_cast<const uint8_t*>(data);
  size_t available_in = size;
  BrotliDecoderResult result;
  // The decoder advances next_in and available_in itself, so each pass only supplies an empty
  // buffer. An output of 150,000 bytes takes three passes: 65,536, 65,536 and 18,928. All input is
  // offered at once, so a request for more input means a truncated stream; it ends the loop and
  // fails the check below.
  do {
    uint8_t buffer[65536];
    uint8_t* next_out = buffer;
    size_t available_out = sizeof buffer;
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out,
                                           &next_out, nullptr);
    out.append(reinterpret_cast<char*>(buffer), sizeof buffer - available_out);
  } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  // Released before the result is judged, so both returns below leave nothing behind.
  BrotliDecoderDestroyInstance(state);
  // Trailing bytes after the end of the stream make it unusable too.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
  return out;
}

// Appends to `out` without clearing it, which hash_lookup relies on to join several lists. Runs of
// blanks give no empty entries: "a  b" adds "a" and "b".
void split_blank(const std::string& text, std::vector<std::string>& out) {
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace

std::string page_url(const std::string& path) {
  return std::string(kPageOrigin) + "/" + (path.rfind('/', 0) == 0 ? path.substr(1) : path);
}

AppContext build_app_context() {
  // With exceptions switched off, a syntax error gives a discarded value. That is not an object,
  // so the next check catches it together with valid JSON of another kind, such as an array.
  Json config = Json::parse(generated::kConfigJson, nullptr, false);
  if (!config.is_object()) throw std::runtime_error("the configuration is not valid JSON");
  AppContext context;
  try {
    context.config.product_name = config.at("productName").get<std::string>();
    context.config.version = config.at("version").get<std::string>();
    context.config.identifier = config.at("identifier").get<std::string>();
    context.config.service_host = config.at("serviceHost").get<std::string>();
    for (const Json& w : config.at("windows")) context.windows.push_back(window_from(w));
    for (const Json& icon : config.at("icons")) context.icons.push_back(icon.get<std::string>());
    // "tls" itself must exist, while either list inside it may be absent and then counts as empty.
    for (const Json& ca : config.at("tls").value("authorities", Json::array()))
      context.trusted_ca_files.push_back(ca.get<std::string>());
    for (const Json& c : config.at("tls").value("certificates", Json::array()))
      context.allowed_certificates.emplace_back(c.at("host").get<std::string>(),
                                                c.at("file").get<std::string>());
  } catch (const Json::exception& e) {
    throw std::runtime_error(std::string("the configuration is incomplete: ") + e.what());
  }
  // There is no break, so the last of several windows labelled "main" wins.
  for (auto& w : context.windows)
    if (w.label == "main") context.config.main_window = w;
  if (context.config.main_window.label != "main")
    throw std::runtime_error("the configuration declares no window main");
  // Moved only after everything above has read `config`. It must precede the calls below, since
  // configured_policy reads the policy from `raw`.
  context.config.raw = std::move(config);
  // Throws when the policy is missing or empty, so that such a configuration stops the build here
  // and not at the first page request.
  context.policy = configured_policy(context.config);
  context.capability = page_capability(context.config);
  context.update = update_feed(context.config);
  context.bridge_shim = generated::kBridgeShim;
  context.icon_rgba.assign(generated::kWindowIconRgba, generated::kWindowIconRgbaSize);
  if (context.icon_rgba.size() != 32 * 32 * 4)
    throw std::runtime_error("the window icon is not 32x32 RGBA");
  // This also proves that the entry decompresses. The same key is the last fallback of
  // serve_page_request.
  if (!bundle_lookup("/index.html")) throw std::runtime_error("the page bundle has no index.html");
  return context;
}

std::optional<std::string> bundle_lookup(const std::string& key) {
  const auto* begin = generated::kBundle;
  const auto* end = generated::kBundle + generated::kBundleCount;
  // The binary search needs kBundle sorted by strcmp order; an entry out of place could be missed.
  const auto* entry = std::lower_bound(begin, end, key, [](const generated::BundleEntry& e,
                                                           const std::string& k) {
    return std::strcmp(e.key, k.c_str()) < 0;
  });
  // lower_bound gives the first entry not less than the key, which may be another one: "/b" among
  // "/a" and "/c" lands on "/c".
  if (entry == end || key != entry->key) return std::nullopt;
  return decompress(entry->data, entry->size);
}

std::vector<std::string> hash_lookup(const std::string& key) {
  std::vector<std::string> out;
  split_blank(generated::kShellScriptHashes, out);
  // The table ends at an entry with a null key. The scan goes on after a match, so several entries
  // for one page all contribute; a page without an entry gets the shell's hashes alone.
  for (const auto* h = generated::kInlineScriptHashes; h->key; ++h)
    if (key == h->key) split_blank(h->hashes, out);
  return out;
}

platform::SchemeResponse serve_page_request(const shell::AppConfig& config, const std::string& url) {
  std::string path = url_path(url);
  // Done before decoding, so a final "%2F" is not dropped here. "/docs/" becomes "/docs", and "/"
  // becomes empty and then "index.html".
  if (!path.empty() && path.back() == '/') path.pop_back();
  path = percent_decode_utf8(path);
  if (path.empty())
    path = "index.html";
  else if (path[0] == '/')
    path.erase(0, 1);

  // For "/projects" the keys are "/projects", "/projects.html", "/projects/index.html" and
  // "/index.html", in that order. An unknown path therefore gets the index page, not a 404.
  const std::string candidates[] = {"/" + path, "/" + path + ".html", "/" + path + "/index.html",
                                    "/index.html"};
  for (const std::string& key : candidates) {
    // An entry that does not decompress counts as absent, and the next candidate is tried.
    auto bytes = bundle_lookup(key);
    if (!bytes) continue;
    platform::SchemeResponse response;
    // Typed by the key that matched, not by the address: "/projects" served from "/projects.html"
    // is text/html. The policy below takes the same key, so its hashes belong to the page actually
    // sent.
    response.content_type = content_type_for(key);
    if (ends_with(key, ".html")) {
      PolicyPage page = build_page_policy(config, key, shell::utf8_lossy(*bytes));
      response.body = std::move(page.text);
      response.headers.emplace_back("Content-Security-Policy", page.policy);
    } else {
      response.body = std::move(*bytes);
    }
    return response;
  }
  // Reached only when not even "/index.html" could be read.
  platform::SchemeResponse missing;
  missing.status = 404;
  missing.content_type = "text/plain";
  return missing;
}

}  // namespace tl::context
