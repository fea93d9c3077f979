#include "features/tasks/dropped_files.h"

#include <QFileInfo>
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
        const QString suffix = QFileInfo(path).suffix().toLower();
        if (suffix == QLatin1String("qbxdb")) {
            if (files.workspace.isEmpty()) {
                files.workspace = path;
            }
        } else if (suffix == QLatin1String("md") || suffix == QLatin1String("markdown") ||
                   suffix == QLatin1String("opml") || suffix == QLatin1String("txt")) {
            files.imports << path;
        }
    }
    return files;
}

} // namespace quillbox
