/*
 * Works on the text of the path alone: nothing is looked up or changed on disk.
 */
#include "core/storage/file_kinds.h"

namespace quillbox {

bool isWorkspaceFileName(const QString& path) {
    return path.endsWith(kWorkspaceSuffix, Qt::CaseInsensitive);
}

QString withWorkspaceSuffix(const QString& path) {
    return path.endsWith(kWorkspaceSuffix) ? path : path + kWorkspaceSuffix;
}

} // namespace quillbox
