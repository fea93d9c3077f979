#pragma once

#include "core/json.h"

#include <string>

namespace quillbox::jsonwriter {

// Compact JSON text: no whitespace; in strings only '"', '\\' and characters below U+0020
// are escaped (\b \t \n \f \r, otherwise \u00xx in lower case); everything else, non-ASCII
// included, stands as itself. Byte-for-byte what nlohmann's dump() gives, but iterative, so
// documents of any nesting depth can be written. Invalid UTF-8 in strings is replaced by U+FFFD.
std::string dumpCompact(const Json& value);

// Deepest nesting of arrays/objects in the value (0 for a scalar). Iterative.
std::size_t depthOf(const Json& value);

} // namespace quillbox::jsonwriter
