/*
 * Puts a save into a separate stamped file and later matches such files back to their workspace.
 * The file name only narrows the search: the path stored in the root member decides, so write()
 * and find() both derive it through origin(). newPath() and find() in turn share stem() and the
 * suffix, so a change to the name pattern has to reach both.
 */
#include "core/storage/recovery_file.h"

#include "core/records/record_error.h"
#include "core/storage/atomic_file.h"
#include "core/storage/envelope.h"
#include "core/storage/file_kinds.h"
#include "core/storage/regular_file.h"
#include "core/storage/root_document.h"
#include "core/storage/storage_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace quillbox::recovery {

namespace {

const QString& kSuffix = kWorkspaceSuffix;

// Absolute and cleaned, so "/a/./plan.qbxdb" and "/a/plan.qbxdb" compare equal. Links are not
// resolved: a workspace opened through a link has an origin of its own.
QString origin(const QString& workspacePath) {
    return QDir::cleanPath(QFileInfo(workspacePath).absoluteFilePath());
}

QString stem(const QString& workspacePath) {
    QString name = QFileInfo(workspacePath).fileName();
    if (name.endsWith(kSuffix, Qt::CaseInsensitive)) {
        name.chop(kSuffix.size());
    }
    return name;
}

} // namespace

QString newPath(const QString& folder, const QString& workspacePath) {
    return freeStampedName(QDir(folder).filePath(stem(workspacePath) + QLatin1Char('-')), kSuffix);
}

void write(const QString& recoveryPath, const QString& workspacePath, const SaveRequest& request) {
    const QString folder = QFileInfo(recoveryPath).absolutePath();
    if (!makeFolder(folder)) {
        throw StorageError(QStringLiteral("cannot create the folder %1").arg(folder).toStdString());
    }
    Json root = Json::object();
    root[kOriginMember] = origin(workspacePath).toStdString();
    const std::string text =
        envelope::encrypt(LocalStorageService::composeDocument(request, std::move(root)));
    // fromRawData() does not copy, so `text` has to stay alive and unchanged until the write
    // returns.
    writeFileAtomically(recoveryPath,
                        QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())),
                        kPrivateFileMode);
}

std::optional<Offer> find(const QString& folder, const QString& workspacePath) {
    const QFileInfo workspace(workspacePath);
    const bool workspaceExists = workspace.exists();
    const QDateTime workspaceChanged = workspace.lastModified();
    const QString wanted = origin(workspacePath);

    // The pattern for "plan" also matches the files of a workspace called "plan-b", which the
    // origin check below sorts out. Subfolders are not searched, so discarded files are not
    // offered again.
    QFileInfoList candidates = QDir(folder).entryInfoList(
        {stem(workspacePath) + QStringLiteral("-*") + kSuffix}, QDir::Files, QDir::Time);
    std::optional<Offer> offer;
    for (const QFileInfo& candidate : candidates) {
        if (workspaceExists && candidate.lastModified() <= workspaceChanged) {
            break; // sorted newest first: the rest are older still
        }
        // A candidate that cannot be read or parsed is passed over, and the search goes on with
        // the next older one.
        const RegularFileRead read = readRegularFile(candidate.filePath(), kMaxWorkspaceBytes);
        if (read.status != RegularFileRead::Status::Read) {
            continue;
        }
        std::optional<Json> root = rootdocument::parse(read.bytes);
        if (!root) {
            continue;
        }
        const auto member = root->find(kOriginMember);
        if (member == root->end() || !member->is_string() ||
            QString::fromStdString(member->get<std::string>()) != wanted) {
            continue; // another workspace of the same name
        }
        if (offer) {
            offer->older << candidate.filePath();
            continue;
        }
        root->erase(kOriginMember);
        try {
            // Filled apart from `offer`, which is set only once the conversion succeeded. After a
            // throw `offer` is still empty, so the next older match can take its place.
            Offer found;
            found.document = documentmerge::fromRoot(std::move(*root));
            found.path = candidate.filePath();
            found.written = candidate.lastModified();
            offer = std::move(found);
        } catch (const RecordError&) {
            // One this program cannot read is left where it is, for the user to find.
        }
    }
    return offer;
}

bool discard(const QString& recoveryPath) {
    const QFileInfo info(recoveryPath);
    const QString folder = info.absoluteDir().filePath(QStringLiteral("discarded"));
    if (!makeFolder(folder)) {
        return false;
    }
    // The path must end in the suffix, since chop() removes that many characters unseen.
    // freeName() puts it back after any counter.
    QString base = QDir(folder).filePath(info.fileName());
    base.chop(kSuffix.size());
    // QFile::rename() does not overwrite: if the name is taken after freeName() looked, the result
    // is false and the recovery file stays put.
    return QFile::rename(recoveryPath, freeName(base, kSuffix));
}

} // namespace quillbox::recovery
