// Keeping secrets out of the trace file: the file lies on the user's desktop
// and is handed to support, so passwords never reach it in clear text.
#pragma once

#include "base/stringx.h"

namespace kx {

// "***" for a secret that is set, "" for an empty one (so the trace still
// tells whether a password was given).
string mask_secret(const string& secret);

// `text` with the password of every address of the form
// "scheme://user:password@host..." replaced by "***"; the user name stays.
// The user part of an address runs from "://" to the last "@" before the
// next "/", "?", "#", blank or control character. Addresses without a
// password, and all other text, are unchanged.
string mask_url_credentials(const string& text);

}  // namespace kx
