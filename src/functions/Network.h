#pragma once
// Fetching a URL through curl, and picking fields out of a messaging service's JSON reply.
#include <string>
#include <string_view>

namespace zivorev {

// Runs `curl -q -s -g --proto =http,https -- <url>` without a shell (no configuration file, no
// URL globbing) and returns everything it wrote to its standard output, zero bytes included;
// curl's exit status is ignored. curl gets the interpreter's environment without the variables
// that would have it or its TLS library write files (withheldFromCurl), and dies with the thread
// that started it. Returns "" when no child can be started (curl missing, no descriptors or
// processes left, or a URL holding a zero byte, which no argument vector can carry). A reply
// longer than readLimit() kills curl and throws std::bad_alloc.
std::string httpGet(const std::string& url);

// The environment variables kept from curl: each names a file or directory that curl or its TLS
// library would write to (TLS session secrets, HTTP/3 connection logs).
inline constexpr std::string_view withheldFromCurl[] = {"SSLKEYLOGFILE", "GNUTLS_KEYLOGFILE",
                                                        "QLOGDIR"};

// Returns the raw text of the field "chat_id", "text" or "update_id" found by plain text search,
// or "" for any other key and for a field that is absent or has no end character.
std::string jsonGet(std::string_view text, std::string_view key);

} // namespace zivorev
