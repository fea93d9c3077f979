#pragma once

#include <QString>

namespace quillbox {

// What a workspace file's name ends with.
inline const QString kWorkspaceSuffix = QStringLiteral(".qbxdb");

// Whether the name ends with ".qbxdb", in any letter case.
bool isWorkspaceFileName(const QString& path);

// The path of a file to be made: as it is when its name ends with ".qbxdb" exactly, else
// with ".qbxdb" added ("novo.QBXDB" becomes "novo.QBXDB.qbxdb").
QString withWorkspaceSuffix(const QString& path);

} // namespace quillbox
