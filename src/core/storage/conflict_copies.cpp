/*
 * Recognises the copies that sync engines leave beside a workspace file and moves those already
 * dealt with out of the way. Both the single-name test and the folder scan build their patterns
 * from the workspace's own file name, once as it is and once with ".bak" added. Nothing is cached:
 * each call builds its patterns and looks at the folder again. A moved copy lands in a subfolder,
 * which the scan does not enter, so it is not found a second time.
 */
#include "core/storage/conflict_copies.h"

#include "core/storage/atomic_file.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <QFile>

#include <unistd.h>

#include <cerrno>

namespace quillbox::conflictcopies {

namespace {

// The names a copy of the file `name` may have, as one pattern.
QRegularExpression patternFor(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot in first place does not start an extension: ".plan" is all stem, while
    // "plan.qbxdb.bak" splits into "plan.qbxdb" and ".bak". The escape keeps dots and brackets in
    // a name from acting as pattern syntax.
    const QString stem = QRegularExpression::escape(dot > 0 ? name.left(dot) : name);
    const QString ext = dot > 0 ? QRegularExpression::escape(name.mid(dot)) : QString();
    const QString syncthing = QStringLiteral(R"((?:\.sync-conflict-\d{8}-\d{6}-[A-Z0-9]{7})+)");
    const QString nextcloud = QStringLiteral(R"( \(conflicted copy \d{4}-\d{2}-\d{2} \d{6}\))");
    const QString dropbox =
        QStringLiteral(R"( \([^()/]+'s conflicted copy \d{4}-\d{2}-\d{2}(?: \(\d+\))?\))");
    // The five texts go in with one arg call, which fills all places in a single pass; chained
    // calls would also replace a "%2" that is part of the file's name.
    return QRegularExpression(
        QStringLiteral("^%1(?:%2|%3|%4)%5$").arg(stem, syncthing, nextcloud, dropbox, ext));
}

} // namespace

bool isConflictCopyOf(const QString& workspaceFileName, const QString& fileName) {
    return patternFor(workspaceFileName).match(fileName).hasMatch() ||
           patternFor(workspaceFileName + QStringLiteral(".bak")).match(fileName).hasMatch();
}

QStringList copiesBeside(const QString& workspacePath) {
    const QFileInfo workspace(workspacePath);
    const QRegularExpression own = patternFor(workspace.fileName());
    const QRegularExpression backup = patternFor(workspace.fileName() + QStringLiteral(".bak"));
    QStringList found;
    const QDir folder = workspace.absoluteDir();
    // Hidden entries are listed too, or the copies of a workspace whose name starts with a dot
    // would be missed.
    for (const QFileInfo& entry : folder.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
        const QString name = entry.fileName();
        if (!entry.isSymLink() && (own.match(name).hasMatch() || backup.match(name).hasMatch())) {
            found.push_back(entry.absoluteFilePath());
        }
    }
    return found;
}

QString keptFolder(const QString& workspacePath) {
    const QFileInfo workspace(workspacePath);
    return workspace.absoluteDir().filePath(workspace.completeBaseName() +
                                            QStringLiteral(".conflitos"));
}

QString moveToKeptFolder(const QString& copyPath, const QString& workspacePath) {
    const QString folder = keptFolder(workspacePath);
    if (!QFileInfo(folder).isDir() && !makeFolder(folder)) {
        return {};
    }
    const QFileInfo copy(copyPath);
    const QString base = QDir(folder).filePath(copy.completeBaseName());
    const QString suffix = copy.suffix().isEmpty() ? QString() : QLatin1Char('.') + copy.suffix();
    for (int n = 0; n < 1000; ++n) {
        // The number goes before the last suffix: "plan.x.json" is tried as it is, then as "plan.x
        // (1).json", so the file keeps its type.
        const QString target = n == 0 ? QDir(folder).filePath(copy.fileName())
                                      : base + QStringLiteral(" (%1)").arg(n) + suffix;
        // exists() follows links and says no for one whose target is gone, so the link itself is
        // asked about as well.
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
            continue;
        }
        // A hard link and an unlink, never a rename: a rename would replace a file that
        // appeared in the meantime under the same name.
        const QByteArray from = QFile::encodeName(copyPath);
        const QByteArray to = QFile::encodeName(target);
        if (::link(from.constData(), to.constData()) == 0) {
            ::unlink(from.constData());
            return target;
        }
        // EEXIST means the name was taken after the check above, so the next number is tried.
        // Other errors, such as a file system without hard links, fall back to QFile::rename,
        // which refuses to replace an existing file.
        if (errno != EEXIST) {
            return QFile::rename(copyPath, target) ? target : QString();
        }
    }
    return {};
}

} // namespace quillbox::conflictcopies
