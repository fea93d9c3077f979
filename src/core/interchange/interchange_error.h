#pragma once

#include <stdexcept>

namespace quillbox::interchange {

// An import that cannot read its input, or an export that cannot be written. The message is
// one line, fit to show to the user as it is.
class InterchangeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace quillbox::interchange
