#include "context/context.h"

#include <brotli/decode.h>

#include <stdexcept>

#include "context/bundle_data.h"
#include "context/page_policy.h"
#include "platform/random.h"

namespace tl::context {
namespace {

using Json = nlohmann::json;

platform::WindowSpec window_from(const Json& w) {
  platform::WindowSpec spec;
  spec.label = w.at("label").get<std::string>();
  spec.title = w.value("title", std::string());
  spec.url = page_url(w.value("url", std::string("index.html")));
  spec.width = w.value("width", 800);
  spec.height = w.value("height", 600);
  if (w.contains("minWidth")) spec.min_width = w.at("minWidth").get<int>();
  if (w.contains("minHeight")) spec.min_height = w.at("minHeight").get<int>();
  spec.centered = w.value("center", false);
  spec.visible = w.value("visible", true);
  spec.focused = w.value("focus", true);
  return spec;
}

std::string percent_decode(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto hex = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace

std::string page_url(const std::string& path) {
  return std::string(kPageOrigin) + "/" + (path.rfind("/", 0) == 0 ? path.substr(1) : path);
}

AppContext build_app_context() {
  Json config = Json::parse(generated::kConfigJson, nullptr, false);
  if (!config.is_object()) throw std::runtime_error("the configuration is not valid JSON");
  AppContext context;
  try {
    context.config.product_name = config.at("productName").get<std::string>();
    context.config.version = config.at("version").get<std::string>();
    context.config.identifier = config.at("identifier").get<std::string>();
    context.config.service_host = config.at("serviceHost").get<std::string>();
    for (const Json& w : config.at("windows")) context.windows.push_back(window_from(w));
    for (const Json& ca : config.at("tls").value("authorities", Json::array()))
      context.trusted_ca_files.push_back(ca.get<std::string>());
    for (const Json& c : config.at("tls").value("certificates", Json::array()))
      context.allowed_certificates.emplace_back(c.at("host").get<std::string>(),
                                                c.at("file").get<std::string>());
  } catch (const Json::exception& e) {
    throw std::runtime_error(std::string("the configuration is incomplete: ") + e.what());
  }
  for (auto& w : context.windows)
    if (w.label == "main") context.config.main_window = w;
  context.config.raw = std::move(config);
  context.bridge_shim = generated::kBridgeShim;
  if (auto icon = bundle_lookup("/icons/32x32.rgba")) context.icon_rgba = *icon;
  if (!bundle_lookup("/index.html")) throw std::runtime_error("the page bundle has no index.html");
  return context;
}

std::optional<std::string> bundle_lookup(const std::string& key) {
  for (std::size_t i = 0; i < generated::kBundleCount; ++i) {
    const auto& entry = generated::kBundle[i];
    if (key != entry.key) continue;
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!state) return std::nullopt;
    std::string out;
    const uint8_t* next_in = reinterpret_cast<const uint8_t*>(entry.data);
    size_t available_in = entry.size;
    BrotliDecoderResult result;
    do {
      uint8_t buffer[65536];
      uint8_t* next_out = buffer;
      size_t available_out = sizeof buffer;
      result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out,
                                             &next_out, nullptr);
      out.append(reinterpret_cast<char*>(buffer), sizeof buffer - available_out);
    } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    BrotliDecoderDestroyInstance(state);
    if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
    return out;
  }
  return std::nullopt;
}

std::vector<std::string> hash_lookup(const std::string& key) {
  std::vector<std::string> out;
  auto split = [&](const std::string& text) {
    std::size_t start = 0;
    while (start < text.size()) {
      auto end = text.find(' ', start);
      if (end == std::string::npos) end = text.size();
      if (end > start) out.push_back(text.substr(start, end - start));
      start = end + 1;
    }
  };
  split(generated::kShellScriptHashes);
  for (const auto* h = generated::kInlineScriptHashes; h->key; ++h)
    if (key == h->key) split(h->hashes);
  return out;
}

platform::SchemeResponse serve_page_request(const shell::AppConfig& config, const std::string& url) {
  // The path without scheme, host, query and fragment.
  std::string path = url;
  auto scheme_end = path.find("://");
  if (scheme_end != std::string::npos) {
    auto slash = path.find('/', scheme_end + 3);
    path = slash == std::string::npos ? std::string() : path.substr(slash);
  }
  path = path.substr(0, path.find_first_of("?#"));
  if (!path.empty() && path.back() == '/') path.pop_back();
  path = percent_decode(path);
  if (path.empty() || path == "/") path = "index.html";
  else if (path[0] == '/') path = path.substr(1);

  const std::string candidates[] = {"/" + path, "/" + path + ".html", "/" + path + "/index.html",
                                    "/index.html"};
  for (const std::string& key : candidates) {
    auto bytes = bundle_lookup(key);
    if (!bytes) continue;
    platform::SchemeResponse response;
    response.content_type = content_type_for(key);
    if (key.size() >= 5 && key.compare(key.size() - 5, 5, ".html") == 0) {
      PolicyPage page = build_page_policy(config, key, *bytes);
      response.body = std::move(page.text);
      response.headers.emplace_back("Content-Security-Policy", page.policy);
    } else {
      response.body = std::move(*bytes);
    }
    return response;
  }
  platform::SchemeResponse missing;
  missing.status = 404;
  missing.content_type = "text/plain";
  return missing;
}

}  // namespace tl::context
