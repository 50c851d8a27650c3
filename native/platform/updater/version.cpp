// Semantic versions: parsing and precedence.
#include <charconv>

#include "platform/updater/updater.h"

namespace tl::platform {
namespace {

// An empty text is not a number, which lets number refuse the gap in "1..2".
bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool identifier_chars(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'))
      return false;
  return true;
}

// Accepts "0" but not "01"; a value beyond 64 bits is refused, not wrapped.
std::optional<std::uint64_t> number(std::string_view s) {
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Keeps empty parts, so that callers can refuse them: "1..2" gives "1", "" and "2", and an empty
// text gives one empty part. The views point into the caller's text.
std::vector<std::string_view> split(std::string_view s, char by) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t at = s.find(by, start);
    parts.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  std::string_view core = text;
  std::string_view build;
  // The build part is cut off before the dash is looked for, because it may hold dashes itself:
  // "1.0.0+a-b" has no pre-release. It is checked but not stored.
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    core = text.substr(0, plus);
    build = text.substr(plus + 1);
    for (auto part : split(build, '.'))
      if (!identifier_chars(part)) return std::nullopt;
  }
  std::string_view pre;
  // Tells "1.0.0-", refused below for its empty identifier, from "1.0.0", which has no
  // pre-release.
  bool has_pre = false;
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    pre = core.substr(dash + 1);
    core = core.substr(0, dash);
    has_pre = true;
  }
  auto numbers = split(core, '.');
  if (numbers.size() != 3) return std::nullopt;
  SemanticVersion v;
  auto major = number(numbers[0]), minor = number(numbers[1]), patch = number(numbers[2]);
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  if (has_pre) {
    for (auto part : split(pre, '.')) {
      if (!identifier_chars(part)) return std::nullopt;
      // compare_versions relies on this rule when it ranks numeric identifiers by length. They
      // stay text, so they may be longer than 64 bits allow.
      if (all_digits(part) && part.size() > 1 && part[0] == '0') return std::nullopt;
      v.prerelease.emplace_back(part);
    }
  }
  return v;
}

int compare_versions(const SemanticVersion& a, const SemanticVersion& b) {
  auto order = [](std::uint64_t x, std::uint64_t y) { return x < y ? -1 : x > y ? 1 : 0; };
  if (int c = order(a.major, b.major)) return c;
  if (int c = order(a.minor, b.minor)) return c;
  if (int c = order(a.patch, b.patch)) return c;
  // A version with a pre-release comes before the same version without one.
  if (a.prerelease.empty() || b.prerelease.empty())
    return a.prerelease.empty() == b.prerelease.empty() ? 0 : a.prerelease.empty() ? 1 : -1;
  // The first differing identifier decides. For "alpha.2" and "alpha.10" the first pair is equal,
  // then "2" is shorter than "10" and comes first.
  for (std::size_t i = 0; i < a.prerelease.size() && i < b.prerelease.size(); ++i) {
    const std::string& x = a.prerelease[i];
    const std::string& y = b.prerelease[i];
    bool xn = all_digits(x), yn = all_digits(y);
    if (xn && yn) {
      // Numeric identifiers have no leading zeros: longer is larger.
      if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
      // With equal lengths, the order of the characters is the order of the numbers.
      if (int c = x.compare(y)) return c < 0 ? -1 : 1;
    } else if (xn != yn) {
      return xn ? -1 : 1;  // numeric identifiers come first
    } else if (int c = x.compare(y)) {
      return c < 0 ? -1 : 1;
    }
  }
  // All shared identifiers are equal, so the longer list comes later: "alpha" precedes "alpha.1".
  return order(a.prerelease.size(), b.prerelease.size());
}

}  // namespace tl::platform
