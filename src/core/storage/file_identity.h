#pragma once

#include <QString>

#include <cstdint>

namespace quillbox {

// What tells one version of a file from another without reading it: a replaced file is
// another inode, a file changed in place has another size or modification time.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = -1;
    std::int64_t modifiedNs = 0;
    bool operator==(const FileIdentity&) const = default;

    // The version of the open file behind `fd`, or of the file at `path`; a default (never
    // matching) identity when unknown.
    static FileIdentity of(int fd);
    static FileIdentity of(const QString& path);
};

} // namespace quillbox
