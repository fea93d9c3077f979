#pragma once

#include <QString>

namespace quillbox {

// The two folders the configuration needs. The program uses QStandardPaths; tests point
// both at temporary folders.
class KnownFolders {
public:
    virtual ~KnownFolders() = default;
    // Per-user application-support folder, created when missing. Throws std::runtime_error
    // when no folder can be supplied.
    virtual QString appSupportDir() const = 0;
    // The user's documents folder (not created). Throws std::runtime_error when unknown.
    virtual QString documentsDir() const = 0;
};

class StandardKnownFolders final : public KnownFolders {
public:
    QString appSupportDir() const override;
    QString documentsDir() const override;
};

} // namespace quillbox
