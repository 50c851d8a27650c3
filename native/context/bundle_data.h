// The compiled page bundle, generated at build time from web/ and config/ by
// tools/make_bundle.py.
#pragma once

#include <cstddef>

namespace tl::context::generated {

struct BundleEntry {
  const char* key;   // "/" + the file's path in web/
  const char* data;  // one Brotli stream
  std::size_t size;
};

struct HashEntry {
  const char* key;     // page key, e.g. "/editor.html"
  const char* hashes;  // "'sha256-…'" expressions separated by one blank
};

extern const BundleEntry kBundle[];  // sorted by key, byte by byte
extern const std::size_t kBundleCount;
extern const HashEntry kInlineScriptHashes[];  // ends with {nullptr, nullptr}
extern const char kShellScriptHashes[];
extern const char kBridgeShim[];
extern const char kConfigJson[];
extern const char kStyleNonceMarker[];
extern const char kWindowIconRgba[];  // 32x32 RGBA, non-premultiplied
extern const std::size_t kWindowIconRgbaSize;

}  // namespace tl::context::generated
