#pragma once

#include "core/records/json.h"

#include <functional>
#include <string>
#include <string_view>

namespace quillbox::jsonwriter {

// Compact JSON text: no whitespace; in strings only '"', '\\' and characters below U+0020
// are escaped (\b \t \n \f \r, otherwise \u00xx in lower case); everything else, non-ASCII
// included, stands as itself. Byte-for-byte what nlohmann's dump() gives, but iterative, so
// documents of any nesting depth can be written. Invalid UTF-8 in strings is replaced by U+FFFD.
std::string dumpCompact(const Json& value);

// The same, for an object whose member `rawKey` (its first one of that name) has its value
// appended to the text by `writeRaw`: a large member is written straight into the document,
// without a DOM. `sizeHint` is the expected length of that value.
std::string dumpCompactWith(const Json& object, std::string_view rawKey,
                            const std::function<void(std::string&)>& writeRaw,
                            std::size_t sizeHint = 0);

// Pieces of the above, appended to `out`: a string literal, a whole value.
void appendString(std::string& out, std::string_view text);
void appendCompact(std::string& out, const Json& value);

// Deepest nesting of arrays/objects in the value (0 for a scalar). Iterative.
std::size_t depthOf(const Json& value);

} // namespace quillbox::jsonwriter
