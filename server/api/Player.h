// The player's two headers: the key that identifies a player (stored only as its hash) and the name
// shown in the tables (percent-encoded UTF-8, NFKC normalised, a small set of characters). Depends on
// ICU for normalisation and character classes.
#pragma once

#include <string>

namespace swishmo {
namespace server {

/// True for 16 to 128 of [A-Za-z0-9_-].
bool IsGoodPlayerKey(const std::string& key);

/// Decodes and checks an X-Player-Name value. On success name holds the NFKC form as UTF-8; otherwise
/// problem says, in a sentence a player understands, what is wrong.
bool ReadPlayerName(const std::string& header, std::string& name, std::string& problem);

}  // namespace server
}  // namespace swishmo
