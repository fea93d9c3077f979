#pragma once

#include "core/storage/workspace_io.h"

#include <QString>

namespace quillbox {

class FileQueue;

// Taking in the conflict copies a sync engine left beside a workspace file (see
// LocalStorageService::takeInConflictCopies), inside a job of the file.
namespace conflicttakein {

ConflictTakeIn takeIn(const QString& filePath, FileQueue& queue);

} // namespace conflicttakein
} // namespace quillbox
