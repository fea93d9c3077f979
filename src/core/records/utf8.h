#pragma once

#include <string>
#include <string_view>

namespace quillbox::utf8 {

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates, nothing past U+10FFFF).
bool isValid(std::string_view bytes);

// The bytes as UTF-8 with every malformed sequence replaced by U+FFFD.
std::string sanitize(std::string_view bytes);

} // namespace quillbox::utf8
