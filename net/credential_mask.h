// Credentials kept out of logs: the password in a URL and the value of an
// authorization header are written as "***".
#pragma once

#include <cstddef>
#include <string>

// `text` with the password of every "scheme://user:password@host" in it
// replaced by "***". A URL runs from its "://" to the next blank, quote,
// '?' or '#'; its user part ends at the last '@' in that stretch and its
// password starts after the first ':' of the user part, so a password may
// hold '/', ':' and '@'. A URL with a port and an '@' in its path loses the
// text between them too: too much hidden is harmless in a log, too little
// is not.
std::string HideUrlPasswords(std::string text);

// libcurl trace text (one or more lines) with every credential hidden:
// URL passwords as above, and the whole value of each "Authorization" and
// "Proxy-Authorization" header line (Basic is only base64).
std::string HideCredentials(const char* data, std::size_t size);
