#pragma once
// Fetching a URL through curl, and picking fields out of a messaging service's JSON reply.
#include <chrono>
#include <string>
#include <string_view>

namespace zivorev {

// How long a fetch waits for the next byte of a reply (or, once the reply is complete, for curl
// to end) before it gives up on a server that has stalled. Long polls of messaging services,
// which hold a request open for up to a minute or two, stay well inside it.
inline constexpr std::chrono::seconds fetchStallTimeout{300};

// Runs `curl -q -s -g --proto =http,https -- <url>` without a shell (no configuration file, no
// URL globbing) and returns everything it wrote to its standard output, zero bytes included;
// curl's exit status is ignored. curl gets the interpreter's environment without the variables
// that would have it or its TLS library write files (withheldFromCurl), and dies with the thread
// that started it. Returns "" when no child can be started (curl missing, no descriptors or
// processes left, or a URL holding a zero byte, which no argument vector can carry). When no
// byte arrives for stallTimeout, curl is killed and what had arrived is returned. A reply longer
// than readLimit() kills curl and throws std::bad_alloc.
std::string httpGet(const std::string& url,
                    std::chrono::milliseconds stallTimeout = fetchStallTimeout);

// The environment variables kept from curl: each names a file or directory that curl or its TLS
// library would write to (TLS session secrets, HTTP/3 connection logs).
inline constexpr std::string_view withheldFromCurl[] = {"SSLKEYLOGFILE", "GNUTLS_KEYLOGFILE",
                                                        "QLOGDIR"};

// Returns the raw text of the field "chat_id", "text" or "update_id" found by plain text search,
// or "" for any other key and for a field that is absent or has no end character.
std::string jsonGet(std::string_view text, std::string_view key);

} // namespace zivorev
