#include "shell/keychain.h"

#include <mutex>

#include "platform/random.h"

namespace tl::shell {

std::string device_id() {
  // A process-local identity until the keychain record keeps one.
  static std::once_flag once;
  static std::string id;
  std::call_once(once, [] { id = platform::new_uuid_v4(); });
  return id;
}

}  // namespace tl::shell
