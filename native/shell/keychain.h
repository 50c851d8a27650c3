// The keychain record and the device identity.
#pragma once

#include <string>

namespace tl::shell {

// The installation's identity: a UUID v4, created on first use.
std::string device_id();

}  // namespace tl::shell
