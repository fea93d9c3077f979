#pragma once

#include <QString>
#include <QStringList>

class QMimeData;

namespace quillbox {

// Local files dragged onto the window: a workspace to open, or files of other outliners
// (.md, .markdown, .opml, .txt) to import. A workspace wins when both come together.
struct DroppedFiles {
    QString workspace;
    QStringList imports;
    bool isEmpty() const { return workspace.isEmpty() && imports.isEmpty(); }
};

DroppedFiles droppedFiles(const QMimeData* mime);

} // namespace quillbox
