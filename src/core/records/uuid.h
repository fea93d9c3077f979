#pragma once

#include <string>

namespace quillbox {

// A new random UUID version 4 in its 36-character lower-case text form, drawn from the
// operating system's secure random source.
std::string newId();

} // namespace quillbox
