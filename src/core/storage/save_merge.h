#pragma once

#include "core/storage/workspace_io.h"
#include "core/storage/workspace_read.h"

#include <QString>

namespace quillbox {

class FileQueue;
struct MergeBase;
namespace documentmerge {
struct Document;
}

// The save of a file that another writer changed since the edits' base: ours and theirs
// merged against the version both come from, written unless it is theirs already, with a
// copy of theirs kept beside the file when fields conflicted. Runs inside a job of the file.
// The merge rules themselves are documentmerge's.
namespace savemerge {

SaveResult mergeAndWrite(const QString& path, FileQueue& queue, const MergeBase& base,
                         workspaceread::FileRead theirs, documentmerge::Document theirsDoc,
                         const SaveRequest& request);

} // namespace savemerge
} // namespace quillbox
