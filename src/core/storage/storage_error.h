#pragma once

#include <stdexcept>

namespace quillbox {

// A save that could not be written. The old file is left as it was.
class StorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace quillbox
