// Taking a service session over: the cookies that a sign-in's private jar
// holds for the service root are written into the webview's cookie store.
#pragma once

#include "platform/http.h"
#include "platform/webview.h"
#include "shell/app.h"

namespace tl::session {

// The failure sentences of one kind of sign-in.
struct TransferSentences {
  const char* invalid_root;     // the service root does not parse
  const char* not_transferred;  // no jar cookie for the root, or not visible ASCII
  const char* not_opened;       // the store refused a cookie
};

// Asks the jar for the Cookie header it would send to the service root,
// splits it at each "; " and each piece at its first "=" (a piece without
// "=" is skipped), and writes each pair in order as a cookie for the service
// host, path "/", Secure and HttpOnly, with the expiry that the service gave
// it (a session cookie when it gave none). Nothing else of the service's
// attributes is carried over. The expiry is kept because the webview's
// persistent cookie store writes only cookies that have one: a session taken
// over without it would be gone at the next start, and the session must
// survive a restart. Cookies written before a refusal stay. Throws
// CommandError with one of the sentences.
void transfer_session_cookies(const shell::AppConfig& config, platform::HttpClient& client,
                              const platform::WindowPtr& window, const TransferSentences& sentences);

}  // namespace tl::session
