#pragma once

#include "core/storage/document_merge.h"
#include "core/storage/local_storage_service.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillbox::recovery {

// Work that could not be saved into its workspace is written to a recovery folder instead:
// "<folder>/<workspace name>-<yyyyMMdd-HHmmss>.qbxdb", a workspace file like any other (same
// envelope) that also names the workspace it belongs to. Files of this kind are only ever
// moved aside ("<folder>/discarded/"), never deleted, unless the workspace itself has since
// been saved with everything they hold.

// The root member naming the workspace (its absolute path).
inline constexpr const char* kOriginMember = "recoveryOf";

// A name for a new recovery file of this workspace, not taken yet.
QString newPath(const QString& folder, const QString& workspacePath);

// Writes what a save of `request` would have written, naming the workspace. The file is
// private (0600), the folders made for it 0700. Throws StorageError.
void write(const QString& recoveryPath, const QString& workspacePath, const SaveRequest& request);

struct Offer {
    QString path;                     // the newest recovery file of the workspace
    QDateTime written;                // when it was written
    documentmerge::Document document; // what it holds, without the origin member
    QStringList older;                // older recovery files of the workspace, also newer than it
};

// The newest recovery file of this workspace written after the workspace file last changed
// (any, when the workspace file is missing), or none.
std::optional<Offer> find(const QString& folder, const QString& workspacePath);

// Moves a recovery file into "discarded/" beside it. False when it could not be moved.
bool discard(const QString& recoveryPath);

} // namespace quillbox::recovery
