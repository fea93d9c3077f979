/*
 * Sorts the local files of a drag into one workspace path and a list of importable paths; other
 * URLs and file names are skipped, and null data gives an empty result.
 */
#include "features/tasks/dropped_files.h"

#include "core/interchange/interchange_file.h"
#include "core/storage/file_kinds.h"

#include <QMimeData>
#include <QUrl>

namespace quillbox {

DroppedFiles droppedFiles(const QMimeData* mime) {
    DroppedFiles files;
    if (!mime || !mime->hasUrls()) {
        return files;
    }
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile()) {
            continue;
        }
        const QString path = url.toLocalFile();
        if (isWorkspaceFileName(path)) {
            // The first workspace is kept; a further one is dropped, not treated as an import.
            if (files.workspace.isEmpty()) {
                files.workspace = path;
            }
        } else if (interchange::isImportFileName(path)) {
            files.imports << path;
        }
    }
    return files;
}

} // namespace quillbox
