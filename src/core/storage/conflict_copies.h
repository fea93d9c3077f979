#pragma once

#include <QString>
#include <QStringList>

namespace quillbox::conflictcopies {

// Sync engines that meet a file changed on two devices at once keep one version under the
// file's name and the other beside it under a name of their own:
//   Syncthing               <stem>.sync-conflict-YYYYMMDD-HHMMSS-<DEVICE>.<ext>
//   Nextcloud, ownCloud     <stem> (conflicted copy YYYY-MM-DD HHMMSS).<ext>
//   Dropbox                 <stem> (<who>'s conflicted copy YYYY-MM-DD).<ext>
// This tells whether `fileName` is such a copy of the workspace file `workspaceFileName` or
// of its backup ("<workspace>.bak"). The engines' own temporary files are not.
bool isConflictCopyOf(const QString& workspaceFileName, const QString& fileName);

// The conflict copies lying beside the workspace at `workspacePath`, by name.
QStringList copiesBeside(const QString& workspacePath);

// The folder beside the workspace where copies that were taken in are kept.
QString keptFolder(const QString& workspacePath);

// Moves a copy that was taken in to keptFolder, under its own name or, when that is taken,
// with a number added; never over another file. Gives where it went, or an empty string
// when it could not be moved.
QString moveToKeptFolder(const QString& copyPath, const QString& workspacePath);

} // namespace quillbox::conflictcopies
