#pragma once

#include <stdexcept>

namespace quillbox {

// Raised when a stored record has a member of the wrong JSON type or lacks its id.
class RecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace quillbox
