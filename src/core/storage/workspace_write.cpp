#include "core/storage/workspace_write.h"

#include "core/storage/atomic_file.h"
#include "core/storage/document_merge.h"
#include "core/storage/envelope.h"
#include "core/storage/json_writer.h"
#include "core/storage/outline_writer.h"
#include "core/storage/regular_file.h"
#include "core/storage/storage_error.h"
#include "core/storage/version_keeping.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace quillbox::workspacewrite {

using versionkeeping::keepVersion;
using workspaceread::FileRead;

namespace {

std::string toStd(const QString& text) {
    return text.toStdString();
}

// Moves an existing file out of the way under a name no other file has; gives that name.
QString setAside(const QString& path) {
    const QFileInfo info(path);
    const QString target = freeStampedName(
        info.absoluteDir().filePath(info.fileName() + QStringLiteral(".unreadable-")));
    if (!QFile::rename(path, target)) {
        throw StorageError(toStd(QStringLiteral("cannot set aside %1 as %2").arg(path, target)));
    }
    return target;
}

// Gives an object room for `count` members. Ordered objects hold pair<const key, value>, so
// std::vector's own growth copies every member, recursively; this moves the values instead.
void reserveMembers(Json& object, std::size_t count) {
    auto& members = static_cast<Json::object_t::Container&>(object.get_ref<Json::object_t&>());
    if (members.capacity() >= count) {
        return;
    }
    Json::object_t::Container grown;
    grown.reserve(count);
    for (auto& member : members) {
        grown.emplace_back(member.first, std::move(member.second));
    }
    members.swap(grown);
}

// Replaces a member in place or appends it; callers reserve room first (see reserveMembers).
void setMember(Json& root, const char* key, Json value) {
    root[key] = std::move(value);
}

// Whether every project of the request holds its outline, also where its stored text is given
// (an outline given only as text has an empty task list and a non-empty text).
bool holdsItsOutlines(const SaveRequest& request) {
    for (std::size_t i = 0; i < request.storedOutlines.size() && i < request.projects.size(); ++i) {
        if (request.storedOutlines[i] && request.projects[i].tasks.empty() &&
            *request.storedOutlines[i] != "[]") {
            return false;
        }
    }
    return true;
}

} // namespace

std::string composeText(Json& root, const SaveRequest& request,
                        std::vector<StoredOutline>& outlines,
                        const std::vector<const lineage::Lineage*>* parents,
                        lineage::Lineage* written) {
    reserveMembers(root, root.size() + 6);
    // The projects are written as text straight from the flat outlines (or taken from an
    // earlier save), into the document where its "projects" member stands.
    outlines.reserve(request.projects.size());
    std::size_t projectsSize = 2;
    for (std::size_t i = 0; i < request.projects.size(); ++i) {
        const Project& project = request.projects[i];
        StoredOutline outline =
            i < request.storedOutlines.size() ? request.storedOutlines[i] : StoredOutline();
        if (!outline) {
            outline =
                std::make_shared<const std::string>(outlinewriter::storedOutline(project.tasks));
        }
        projectsSize += outline->size() + project.id.size() + project.name.size() + 32;
        outlines.push_back(std::move(outline));
    }
    const auto writeProjects = [&](std::string& out) {
        out += '[';
        for (std::size_t i = 0; i < request.projects.size(); ++i) {
            if (i > 0) {
                out += ',';
            }
            outlinewriter::appendProject(out, request.projects[i].id, request.projects[i].name,
                                         *outlines[i]);
        }
        out += ']';
    };
    setMember(root, "projects", Json());
    if (request.notesByProject) {
        setMember(root, "notesByProject", copyJson(*request.notesByProject));
    }
    if (request.themeMode) {
        setMember(root, "themeMode", std::string(themeModeName(*request.themeMode)));
    }
    if (request.workspaceName) {
        setMember(root, "workspaceName", *request.workspaceName);
    }
    if (parents != nullptr) {
        lineage::Lineage named = lineage::stamp(root, *parents);
        if (written != nullptr) {
            *written = std::move(named);
        }
    }
    return jsonwriter::dumpCompactWith(root, "projects", writeProjects, projectsSize);
}

FileIdentity commitText(const QString& path, FileQueue& queue, const FileRead& current,
                        bool keepAside, const std::string& plain, Json root, QString* setAsideAs) {
    const QFileInfo info(path);
    const std::string text = envelope::encrypt(plain);
    const QString folder = info.absolutePath();
    if (!QFileInfo(folder).isDir()) {
        // Only a file new to this run gets its folder made. A folder that held the file
        // earlier in the run and is gone now (a drive taken away, the folder deleted) is not
        // made anew: the save would land where the user no longer looks, and the failure
        // is shown instead.
        if (queue.fileSeen) {
            throw StorageError(toStd(QStringLiteral("the folder %1 is gone").arg(folder)));
        }
        if (!makeFolder(folder)) {
            throw StorageError(toStd(QStringLiteral("cannot create the folder %1").arg(folder)));
        }
    }

    if (!queue.backupTaken) {
        // Keep the file as this run found it, in case a save of this run turns out wrong.
        // A backup that cannot be made does not stop the save: losing the session's edits
        // would be worse than lacking the copy.
        if (current.state != WorkspaceFileState::Missing && !keepAside) {
            try {
                writeFileAtomically(path + QStringLiteral(".bak"), current.bytes, kPrivateFileMode);
            } catch (const StorageError&) {
            }
        }
        queue.backupTaken = true;
    }

    // Renamed only now, once everything that could fail before the write has succeeded. The
    // file written in its place is no more open to others than the one kept aside.
    std::optional<int> mode;
    if (keepAside) {
        mode = permissionsOf(path);
        const QString keptAs = setAside(path);
        if (setAsideAs) {
            *setAsideAs = keptAs;
        }
    }
    const FileIdentity written = writeFileAtomically(
        path, QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())), mode);
    queue.fileSeen = true;
    std::lock_guard lock(queue.stateMutex);
    queue.knownDocument = KnownDocument{std::move(root), written};
    return written;
}

Written writeDocument(const QString& path, FileQueue& queue, FileRead current,
                      const SaveRequest& request, bool setAsideExisting,
                      const lineage::Lineage* parent) {
    if (QFileInfo(path).isDir()) {
        throw StorageError(toStd(QStringLiteral("%1 is a folder").arg(path)));
    }
    if (isNonRegularFile(path)) {
        // A device or a pipe is neither replaced nor renamed: it is not the user's document.
        throw StorageError(toStd(QStringLiteral("%1 is not a regular file").arg(path)));
    }
    // An unreadable file may still hold the user's work in a form this program cannot open;
    // it is kept under another name rather than overwritten.
    const bool keepAside = current.state == WorkspaceFileState::Unreadable ||
                           ((request.setAsideExisting || setAsideExisting) &&
                            current.state != WorkspaceFileState::Missing);

    // Members this program does not know are carried over, in the order the file had them.
    Json root = current.root ? std::move(*current.root) : Json::object();
    current.root.reset();
    const lineage::Lineage overwritten =
        parent != nullptr && parent->known() ? *parent : lineage::of(root);
    const std::vector<const lineage::Lineage*> parents{&overwritten};
    Written result;
    auto text = std::make_shared<const std::string>(
        composeText(root, request, result.outlines, &parents, &result.base.lineage));
    std::shared_ptr<const documentmerge::Document> written;
    if (holdsItsOutlines(request)) {
        written = std::make_shared<const documentmerge::Document>(
            documentmerge::asStored(request.projects, copyJson(root)));
        result.base.document = written;
    } else {
        result.base.text = text;
    }
    result.base.identity =
        commitText(path, queue, current, keepAside, *text, std::move(root), &result.setAsideAs);
    if (written) {
        keepVersion(queue, std::move(written), result.base.lineage, KeptVersion::Origin::Saved,
                    result.outlines);
    } else {
        keepVersion(queue, text, result.base.lineage, KeptVersion::Origin::Saved);
    }
    return result;
}

void setBase(FileQueue& queue, MergeBase base) {
    std::lock_guard lock(queue.stateMutex);
    queue.base = std::move(base);
}

void setBase(FileQueue& queue, const Written& written) {
    setBase(queue, written.base);
}

SaveResult saved(bool written, std::vector<StoredOutline> storedOutlines) {
    SaveResult result;
    result.ok = true;
    result.written = written;
    result.storedOutlines = std::move(storedOutlines);
    return result;
}

} // namespace quillbox::workspacewrite
