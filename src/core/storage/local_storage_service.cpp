// One file's whole read-modify-write cycle — load, the save with its backup and set-aside,
// and the merge with another writer's version — kept together because each step depends on
// what the queue's job read just before it. The merge rules themselves are in
// document_merge.cpp.

#include "core/storage/local_storage_service.h"

#include "core/records/record_error.h"
#include "core/records/utf8.h"
#include "core/storage/atomic_file.h"
#include "core/storage/conflict_copies.h"
#include "core/storage/document_merge.h"
#include "core/storage/envelope.h"
#include "core/storage/fast_reader.h"
#include "core/storage/file_queue.h"
#include "core/storage/file_thread.h"
#include "core/storage/json_reader.h"
#include "core/storage/json_writer.h"
#include "core/storage/lineage.h"
#include "core/storage/outline_writer.h"
#include "core/storage/regular_file.h"
#include "core/storage/root_document.h"
#include "core/storage/task_tree.h"
#include "core/storage/version_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace quillbox {

namespace {

using rootdocument::plainTextOf;

struct FileRead {
    LocalStorageService::FileState state = LocalStorageService::FileState::Missing;
    std::optional<Json> root;
    QByteArray bytes; // what was on disk, for the backup
    QString reason;   // why an unreadable file could not be read
};

QString noWorkspace() {
    return QStringLiteral("não contém um workspace legível");
}

// Why bytes that were read give no document, in the user's words.
QString whyNoDocument(const QByteArray& bytes) {
    const std::string_view raw(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (envelope::looksLikeEnvelope(raw)) {
        return QStringLiteral("não pôde ser decifrado: foi gravado com outra frase-senha ou está "
                              "danificado");
    }
    return noWorkspace();
}

// Whether a file that begins with `head` may hold a workspace: the envelope, or JSON whose
// value is an object (after a byte order mark and white space). Anything else is known to be
// unreadable from its first bytes, however large the rest is.
bool mayHoldWorkspace(std::string_view head) {
    if (head.starts_with("\xEF\xBB\xBF")) {
        head.remove_prefix(3);
    }
    if (envelope::looksLikeEnvelope(head)) {
        return true;
    }
    const std::size_t first = head.find_first_not_of(" \t\r\n");
    return first == std::string_view::npos || head[first] == '{';
}

RegularFileRead readWorkspaceFile(const QString& path) {
    return readRegularFile(path, kMaxWorkspaceBytes, mayHoldWorkspace, noWorkspace());
}

// With `parse` false only the bytes are read; the state stays Unreadable for the caller to
// settle.
FileRead readFile(const QString& path, bool parse = true) {
    FileRead result;
    RegularFileRead read = readWorkspaceFile(path);
    if (read.status == RegularFileRead::Status::Missing) {
        return result;
    }
    result.state = LocalStorageService::FileState::Unreadable;
    if (read.status != RegularFileRead::Status::Read) {
        result.reason = read.reason;
        return result;
    }
    result.bytes = std::move(read.bytes);
    if (!parse) {
        return result;
    }
    result.root = rootdocument::parse(result.bytes);
    if (result.root) {
        result.state = LocalStorageService::FileState::Document;
    } else {
        result.reason = whyNoDocument(result.bytes);
    }
    return result;
}

// Reads the file and notes on its queue that it existed in this run.
FileRead readFile(const QString& path, FileQueue& queue, bool parse = true) {
    FileRead result = readFile(path, parse);
    if (result.state != LocalStorageService::FileState::Missing) {
        queue.fileSeen = true;
    }
    return result;
}

// The lineage a document read from `plain` names; a version written without one (by an
// older build) is named by its content, as every device reading it names it.
lineage::Lineage lineageOf(const documentmerge::Document& document, std::string_view plain) {
    lineage::Lineage named = lineage::of(document.rest);
    if (!named.known()) {
        named.revision = lineage::contentRevision(plain);
    }
    return named;
}

using Origin = KeptVersion::Origin;

// Keeps a version this run read or wrote among the versions, soon after the job that met it
// (see FileQueue::pendingVersions). `outlines`: the stored texts of its projects' outlines,
// where known. `origin`: Saved for what this program wrote; OtherDevice for what it read from
// the file (the store tells this device's own versions apart by the writer they name).
void keepVersion(FileQueue& queue, FileQueue::PendingVersion version,
                 const lineage::Lineage& named) {
    if (!named.known()) {
        return;
    }
    std::lock_guard lock(queue.stateMutex);
    if (queue.versions) {
        version.revision = named.revision;
        version.metAtMs = queue.versions->now();
        if (queue.base) {
            version.related = queue.base->lineage.revision;
        }
        queue.pendingVersions.push_back(std::move(version));
    }
}

void keepVersion(FileQueue& queue, std::shared_ptr<const documentmerge::Document> document,
                 const lineage::Lineage& named, Origin origin,
                 std::vector<StoredOutline> outlines = {}) {
    if (document) {
        keepVersion(queue, {std::move(document), nullptr, {}, std::move(outlines), origin, 0, {}},
                    named);
    }
}

// The same for a version at hand only as its text, read when it is kept.
void keepVersion(FileQueue& queue, std::shared_ptr<const std::string> text,
                 const lineage::Lineage& named, Origin origin) {
    if (text) {
        keepVersion(queue, {nullptr, std::move(text), {}, {}, origin, 0, {}}, named);
    }
}

// Keeps the versions met since the last time: after each save, and before a save merges.
void keepPendingVersions(FileQueue& queue) {
    std::shared_ptr<VersionStore> versions;
    std::vector<FileQueue::PendingVersion> pending;
    {
        std::lock_guard lock(queue.stateMutex);
        versions = queue.versions;
        pending.swap(queue.pendingVersions);
    }
    if (!versions) {
        return;
    }
    for (const FileQueue::PendingVersion& version : pending) {
        const VersionStore::Keep keep{version.origin, {}, version.metAtMs, version.related};
        try {
            if (version.document) {
                versions->put(*version.document, version.outlines, version.revision, keep);
            } else {
                versions->put(documentmerge::fromText(*version.text), {}, version.revision, keep);
            }
        } catch (const std::exception&) {
            // Not kept: a merge that would have needed it keeps both sides whole instead.
        }
    }
}

// Keeps the versions a job met in a job of their own after it, once its outcome is on its
// way: keeping them never holds up a load or a save.
void keepVersionsLater(const std::shared_ptr<FileQueue>& queue) {
    // A program that ends right after a save still keeps its version, and the job keeping it
    // does not run on into the teardown of the statics it uses (Qt's, libcrypto's): the
    // queues are drained as the application object goes, before main() returns; without one,
    // at exit, before libcrypto's own handler (deriving the key starts libcrypto first).
    static const bool drainedAtExit = [] {
        if (QCoreApplication::instance() != nullptr) {
            qAddPostRoutine([] { FileThread::waitForAll(); });
        } else {
            envelope::encKey();
            std::atexit([] { FileThread::waitForAll(); });
        }
        return true;
    }();
    (void)drainedAtExit;
    FileThread(queue).post([queue] { keepPendingVersions(*queue); });
}

// The document read by the fast reader, which also records it as the file's known version.
// None when the file is missing, unreadable or left to the general reader. A read without
// the projects (the theme, at start-up) keeps the decrypted text for the load that follows.
std::optional<fastreader::Document> readFast(const QString& path, FileQueue& queue,
                                             bool withProjects) {
    FileIdentity before = FileIdentity::of(path);
    if (before.size < 0) {
        return std::nullopt;
    }
    queue.fileSeen = true;
    std::string plain;
    {
        std::lock_guard lock(queue.stateMutex);
        if (queue.decryptedText && queue.decryptedText->first == before && before.size >= 0) {
            plain = std::move(queue.decryptedText->second);
        }
        queue.decryptedText.reset();
    }
    if (plain.empty()) {
        RegularFileRead read = readWorkspaceFile(path);
        if (read.status != RegularFileRead::Status::Read) {
            return std::nullopt;
        }
        before = read.identity;
        // Plain JSON is taken as it is; simdjson validates UTF-8 as it parses, as the general
        // reader's caller checks first.
        plain = plainTextOf(read.bytes);
    }
    std::optional<fastreader::Document> document = fastreader::read(plain, withProjects);
    std::shared_ptr<const documentmerge::Document> loaded;
    lineage::Lineage loadedAs;
    if (document && before.size >= 0 && FileIdentity::of(path) == before) {
        std::lock_guard lock(queue.stateMutex);
        queue.knownDocument = KnownDocument{copyJson(document->rootWithoutProjects), before};
        if (!withProjects) {
            queue.decryptedText.emplace(before, std::move(plain));
        } else {
            // The records as the text gives them, before the load renews repeated ids.
            loaded = std::make_shared<const documentmerge::Document>(documentmerge::Document{
                document->projects, copyJson(document->rootWithoutProjects)});
            loadedAs = lineageOf(*loaded, plain);
            queue.base = MergeBase{loaded, nullptr, before, loadedAs};
        }
    }
    if (loaded) {
        keepVersion(queue, std::move(loaded), loadedAs, Origin::OtherDevice);
    }
    return document;
}

// The file as a save needs it, taken from the known document when the file is still that
// version (only its bytes are read, and only for the run's backup).
std::optional<FileRead> readKnown(const QString& path, FileQueue& queue) {
    std::unique_lock lock(queue.stateMutex);
    queue.decryptedText.reset();
    if (!queue.knownDocument || FileIdentity::of(path) != queue.knownDocument->identity) {
        return std::nullopt;
    }
    FileRead result;
    result.state = LocalStorageService::FileState::Document;
    if (!queue.backupTaken) {
        RegularFileRead read = readRegularFile(path, kMaxWorkspaceBytes);
        if (read.status != RegularFileRead::Status::Read) {
            return std::nullopt;
        }
        result.bytes = std::move(read.bytes);
    }
    // Copied without recursion: the members kept may nest as deep as the file had them.
    result.root = copyJson(queue.knownDocument->rootWithoutProjects);
    queue.fileSeen = true;
    return result;
}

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

// Runs `work` on the queue and hands what it gives, or what `failure` makes of the reason it
// threw (null when not an exception), to `done` on the thread of `context`. Should `context`
// be gone by then, the work still runs (a save is never dropped) and nothing is delivered.
template <typename Result, typename Failure, typename Work>
void runQueued(const std::shared_ptr<FileQueue>& queue, QObject* context,
               std::function<void(Result)> done, Failure failure, Work work) {
    auto guarded = [failure, work = std::move(work)]() mutable -> Result {
        try {
            return work();
        } catch (const std::exception& error) {
            return failure(error.what());
        } catch (...) {
            return failure(nullptr);
        }
    };
    const FileThread thread(queue);
    if (!done) {
        thread.post([guarded = std::move(guarded)]() mutable { guarded(); });
        return;
    }
    thread.run(context, std::move(guarded), std::move(done));
}

LoadResult loadFailure(const char* reason) {
    return LoadResult{std::nullopt, reason ? reason : "unknown error while reading the workspace"};
}

// A theme that cannot be read is the default one, not a failure.
ThemeMode themeFailure(const char* /*reason*/) {
    return ThemeMode::Dark;
}

// A save that went through; `written` is false when nothing had to be written.
SaveResult saved(bool written, std::vector<StoredOutline> storedOutlines = {}) {
    SaveResult result;
    result.ok = true;
    result.written = written;
    result.storedOutlines = std::move(storedOutlines);
    return result;
}

SaveResult saveFailure(const char* reason) {
    SaveResult result;
    result.error =
        reason ? QString::fromUtf8(reason) : QStringLiteral("unknown error while saving");
    return result;
}

// What one write left on disk.
struct Written {
    std::vector<StoredOutline> outlines;
    // What was written, as later merges start from it; its identity is the file's new version.
    MergeBase base;
    QString setAsideAs; // where an unreadable file was kept, when one was
};

// The text of `root` with the request's members set in it (members this program does not
// know stay where they are). Gives the stored text of each project's outline in `outlines`.
std::string composeText(Json& root, const SaveRequest& request,
                        std::vector<StoredOutline>& outlines,
                        const std::vector<const lineage::Lineage*>* parents = nullptr,
                        lineage::Lineage* written = nullptr) {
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

// Writes `plain` (in its envelope) over the file that was just read as `current`, taking the
// run's backup first and keeping an unreadable file aside. `root` is the document without
// its projects, remembered as the file's known version.
FileIdentity commitText(const QString& path, FileQueue& queue, const FileRead& current,
                        bool keepAside, const std::string& plain, Json root,
                        QString* setAsideAs = nullptr) {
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
        if (current.state != LocalStorageService::FileState::Missing && !keepAside) {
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

// The read-modify-write of one save, given what was just read from the file. Callers run
// it on the file's queue, so nothing else touches the file in between.
// `parent` is the version written over, when the caller knows it better than the file's own
// members tell (a version named by its content); otherwise the file's members are read.
Written writeDocument(const QString& path, FileQueue& queue, FileRead current,
                      const SaveRequest& request, bool setAsideExisting = false,
                      const lineage::Lineage* parent = nullptr) {
    if (QFileInfo(path).isDir()) {
        throw StorageError(toStd(QStringLiteral("%1 is a folder").arg(path)));
    }
    if (isNonRegularFile(path)) {
        // A device or a pipe is neither replaced nor renamed: it is not the user's document.
        throw StorageError(toStd(QStringLiteral("%1 is not a regular file").arg(path)));
    }
    // An unreadable file may still hold the user's work in a form this program cannot open;
    // it is kept under another name rather than overwritten.
    const bool keepAside = current.state == LocalStorageService::FileState::Unreadable ||
                           ((request.setAsideExisting || setAsideExisting) &&
                            current.state != LocalStorageService::FileState::Missing);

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
        keepVersion(queue, std::move(written), result.base.lineage, Origin::Saved,
                    result.outlines);
    } else {
        keepVersion(queue, text, result.base.lineage, Origin::Saved);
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

LoadedWorkspace loadedFrom(documentmerge::Document&& document) {
    LoadedWorkspace workspace;
    workspace.projects = std::move(document.projects);
    workspace.notesRaw = rootdocument::notesRawOf(&document.rest);
    try {
        workspace.workspaceName = rootdocument::workspaceNameOf(&document.rest);
    } catch (const RecordError&) {
    }
    return workspace;
}

documentmerge::Document fromFastRead(fastreader::Document&& read) {
    documentmerge::Document document;
    document.projects = std::move(read.projects);
    document.rest = std::move(read.rootWithoutProjects);
    return document;
}

QString conflictCopyPath(const QString& path) {
    return freeStampedName(path + QStringLiteral(".conflict-"));
}

void noteWhatIsAsOurs(MergedWorkspace& merged) {
    const std::vector<Project>& ours = merged.ours.projects;
    std::unordered_map<std::string_view, std::vector<int>> byId;
    for (int i = int(ours.size()) - 1; i >= 0; --i) {
        byId[ours[std::size_t(i)].id].push_back(i);
    }
    merged.outlineAsOurs.clear();
    for (const Project& project : merged.merged.projects) {
        int match = -1;
        if (auto it = byId.find(project.id); it != byId.end() && !it->second.empty()) {
            const int candidate = it->second.back();
            it->second.pop_back(); // a project of ours answers for one merged project only
            if (documentmerge::sameTasks(ours[std::size_t(candidate)].tasks, project.tasks)) {
                match = candidate;
            }
        }
        merged.outlineAsOurs.push_back(match);
    }
    merged.notesAsOurs = merged.merged.notesRaw == merged.ours.notesRaw;
}

// The document both sides of a merge come from. Ours is the editor's document, edited from
// the in-memory base; theirs is the file as another writer left it, with its own lineage:
// - theirs descends from the base (or names no lineage: an older build wrote it): the base;
// - theirs is older than the base (a sync engine put an earlier version back): theirs itself,
//   so nothing of ours is reverted;
// - a sibling made from an older version elsewhere: the newest version both descend from,
//   from the version store;
// - nothing in common is known: none (an empty document), so every record of both sides is
//   kept, and a field that differs keeps ours and is marked as a conflict.
const documentmerge::Document& mergeBaseFor(FileQueue& queue, const MergeBase& base,
                                            const documentmerge::Document& inMemory,
                                            const documentmerge::Document& theirsDoc,
                                            std::optional<documentmerge::Document>& kept) {
    const lineage::Lineage theirs = lineage::of(theirsDoc.rest);
    if (!theirs.known() || theirs.contains(base.lineage.revision)) {
        return inMemory;
    }
    if (base.lineage.contains(theirs.revision)) {
        return theirsDoc;
    }
    std::shared_ptr<VersionStore> versions;
    {
        std::lock_guard lock(queue.stateMutex);
        versions = queue.versions;
    }
    if (const std::string common = lineage::newestCommon(base.lineage, theirs);
        !common.empty() && versions) {
        kept = versions->get(common);
    }
    if (!kept) {
        kept.emplace();
        kept->rest["projects"] = Json();
    }
    return *kept;
}

// A save that wrote `written`: the edits go on from it.
SaveResult savedAs(FileQueue& queue, Written written) {
    setBase(queue, written);
    SaveResult result = saved(true, std::move(written.outlines));
    result.setAsideAs = written.setAsideAs;
    return result;
}

// The save of a file that another writer changed since the base: ours and theirs merged
// against the version both come from (see mergeBaseFor), written unless it is theirs already.
SaveResult mergeAndWrite(const QString& path, FileQueue& queue, const MergeBase& base,
                         FileRead theirs, documentmerge::Document theirsDoc,
                         const SaveRequest& request) {
    documentmerge::Document parsedBase;
    const documentmerge::Document* baseDocument = base.document.get();
    if (baseDocument == nullptr) {
        try {
            parsedBase = documentmerge::fromText(*base.text);
        } catch (const RecordError&) {
            parsedBase.rest["projects"] = Json();
        }
        baseDocument = &parsedBase;
    }
    // Ours keeps the members this program does not know as the document it was edited from
    // had them.
    Json oursRoot = copyJson(baseDocument->rest);
    std::vector<StoredOutline> outlines;
    auto oursText = std::make_shared<const std::string>(composeText(oursRoot, request, outlines));
    documentmerge::Document oursDoc = documentmerge::fromText(*oursText);

    std::optional<documentmerge::Document> kept;
    const documentmerge::Document& from = mergeBaseFor(queue, base, *baseDocument, theirsDoc, kept);
    documentmerge::Outcome outcome = documentmerge::merge(from, oursDoc, theirsDoc);
    const lineage::Lineage theirsLineage = lineage::of(theirsDoc.rest);
    lineage::Lineage mergedLineage = theirsLineage;
    auto merged = std::make_shared<MergedWorkspace>();
    FileIdentity identity = FileIdentity::of(path);
    std::shared_ptr<const std::string> mergedText;
    const bool writes = !documentmerge::sameContentIgnoringLineage(outcome.document, theirsDoc);
    Json theirsRest = writes ? Json() : copyJson(theirsDoc.rest);
    // The other side's version may be what later versions of both come from. Kept before
    // the merge, which comes after it.
    keepVersion(queue, std::make_shared<const documentmerge::Document>(std::move(theirsDoc)),
                theirsLineage, Origin::OtherDevice);
    if (writes) {
        if (outcome.conflicted) {
            const QString copy = conflictCopyPath(path);
            writeFileAtomically(copy, theirs.bytes, kPrivateFileMode);
            merged->conflictCopy = QFileInfo(copy).fileName();
        }
        mergedLineage = lineage::stamp(outcome.document.rest, {&theirsLineage, &base.lineage});
        mergedText = std::make_shared<const std::string>(documentmerge::toText(outcome.document));
        Json root = copyJson(outcome.document.rest);
        identity = commitText(path, queue, theirs, false, *mergedText, std::move(root));
        keepVersion(queue, mergedText, mergedLineage, Origin::Saved);
    } else {
        mergedText = std::make_shared<const std::string>(documentmerge::toText(outcome.document));
        std::lock_guard lock(queue.stateMutex);
        queue.knownDocument = KnownDocument{std::move(theirsRest), identity};
    }
    merged->merged = loadedFrom(std::move(outcome.document));
    merged->ours = loadedFrom(std::move(oursDoc));
    noteWhatIsAsOurs(*merged);
    {
        std::lock_guard lock(queue.stateMutex);
        // The editor's document is still ours until it takes the merge in; it was edited from
        // the base's version.
        queue.base = MergeBase{nullptr, std::move(oursText), std::nullopt, base.lineage};
        queue.mergedBase = MergeBase{nullptr, std::move(mergedText), identity, mergedLineage};
        merged->generation = ++queue.mergeGeneration;
    }
    // The outlines of ours as stored: the next save reuses those the merge left as they were.
    SaveResult result = saved(true, std::move(outlines));
    result.merged = std::move(merged);
    return result;
}

} // namespace

LocalStorageService::LocalStorageService(QString filePath)
    : m_filePath(std::move(filePath)), m_queue(FileQueue::forPath(m_filePath)) {
    std::lock_guard lock(m_queue->stateMutex);
    if (!m_queue->versions) {
        m_queue->versions = VersionStore::standard();
    }
}

LocalStorageService::FileState LocalStorageService::fileState() const {
    return readFile(m_filePath, *m_queue).state;
}

std::optional<Json> LocalStorageService::readRoot() const {
    return std::move(readFile(m_filePath, *m_queue).root);
}

std::string LocalStorageService::composeDocument(const SaveRequest& request, Json root) {
    std::vector<StoredOutline> outlines;
    return composeText(root, request, outlines);
}

ThemeMode LocalStorageService::loadThemeModeSync() const {
    {
        // Right after a load or a save, the root members other than the projects are known.
        std::lock_guard lock(m_queue->stateMutex);
        if (m_queue->knownDocument &&
            m_queue->knownDocument->identity == FileIdentity::of(m_filePath)) {
            return rootdocument::themeModeOf(&m_queue->knownDocument->rootWithoutProjects);
        }
    }
    if (const auto document = readFast(m_filePath, *m_queue, false)) {
        return document->themeMode ? parseThemeMode(*document->themeMode).value_or(ThemeMode::Dark)
                                   : ThemeMode::Dark;
    }
    const auto root = readRoot();
    return rootdocument::themeModeOf(root ? &*root : nullptr);
}

LoadedWorkspace LocalStorageService::loadWorkspaceSync() const {
    {
        std::shared_ptr<void> ahead;
        {
            std::lock_guard lock(m_queue->stateMutex);
            ahead = std::exchange(m_queue->loadedAhead, nullptr);
        }
        if (ahead && m_queue->loadedAheadFrom == FileIdentity::of(m_filePath)) {
            return std::move(*std::static_pointer_cast<LoadedWorkspace>(ahead));
        }
    }
    if (auto document = readFast(m_filePath, *m_queue, true)) {
        LoadedWorkspace workspace;
        workspace.projects = std::move(document->projects);
        renewRepeatedTaskIds(workspace.projects);
        workspace.notesRaw = std::move(document->notesRaw);
        workspace.workspaceName = std::move(document->workspaceName);
        return workspace;
    }
    const FileIdentity before = FileIdentity::of(m_filePath);
    FileRead read = readFile(m_filePath, *m_queue);
    const Json* document = read.root ? &*read.root : nullptr;
    LoadedWorkspace workspace;
    workspace.projects = rootdocument::projectsOf(document);
    workspace.notesRaw = rootdocument::notesRawOf(document);
    workspace.workspaceName = rootdocument::workspaceNameOf(document);
    if (read.state == FileState::Unreadable) {
        workspace.unreadable =
            read.reason.isEmpty() ? QStringLiteral("não pôde ser lido") : read.reason;
    } else {
        // What later saves merge against should another writer change the file; a missing
        // file starts from an empty document.
        auto text = std::make_shared<const std::string>(
            document ? jsonwriter::dumpCompact(*document) : std::string(R"({"projects":[]})"));
        lineage::Lineage named;
        if (document) {
            named = lineage::of(*document);
            if (!named.known()) {
                named.revision = lineage::contentRevision(plainTextOf(read.bytes));
            }
        }
        setBase(*m_queue, MergeBase{nullptr, text, before, named});
        keepVersion(*m_queue, text, named, Origin::OtherDevice);
    }
    return workspace;
}

SaveResult LocalStorageService::saveSync(const SaveRequest& request) const {
    FileQueue& queue = *m_queue;
    keepPendingVersions(queue);
    // A link stays a link: the file it points to is read, kept aside, backed up and replaced.
    const QString path = resolvedWritePath(m_filePath);
    // Another process saving this file waits until this one has replaced it, and then merges.
    const FolderWriteLock folderLock(path);
    std::optional<MergeBase> base;
    {
        std::lock_guard lock(queue.stateMutex);
        if (queue.mergedBase && request.mergesTakenIn == queue.mergeGeneration) {
            queue.base = std::move(queue.mergedBase);
            queue.mergedBase.reset();
        }
        base = queue.base;
    }
    const FileIdentity now = FileIdentity::of(path);
    if (!base || (base->identity && *base->identity == now)) {
        if (request.onlyWhenChangedElsewhere) {
            return saved(false);
        }
        // The file is still what the edits started from (or was never read as a document).
        std::optional<FileRead> known = readKnown(path, queue);
        Written written =
            writeDocument(path, queue, known ? std::move(*known) : readFile(path, queue), request,
                          false, base ? &base->lineage : nullptr);
        return savedAs(queue, std::move(written));
    }
    FileRead theirs = readFile(path, queue, false);
    if (!theirs.bytes.isEmpty()) {
        std::optional<fastreader::Document> fast;
        try {
            fast = fastreader::read(plainTextOf(theirs.bytes));
        } catch (const std::exception&) {
        }
        if (fast) {
            theirs.state = FileState::Document;
            theirs.root = copyJson(fast->rootWithoutProjects);
            return mergeAndWrite(path, queue, *base, std::move(theirs),
                                 fromFastRead(std::move(*fast)), request);
        }
        // What the fast reader leaves, the general reader decides.
        theirs.root = rootdocument::parse(theirs.bytes);
        if (theirs.root) {
            theirs.state = FileState::Document;
            try {
                documentmerge::Document theirsDoc = documentmerge::fromRoot(copyJson(*theirs.root));
                return mergeAndWrite(path, queue, *base, std::move(theirs), std::move(theirsDoc),
                                     request);
            } catch (const RecordError&) {
                // Records this program cannot read are not merged; they are kept aside as at
                // a load.
                Written written = writeDocument(path, queue, std::move(theirs), request, true);
                return savedAs(queue, std::move(written));
            }
        }
    }
    if (request.onlyWhenChangedElsewhere) {
        return saved(false); // gone or unreadable: the next edit's save deals with it
    }
    const bool gone = theirs.state == FileState::Missing;
    if (gone) {
        // Deleted or moved away while open: written again where it was, with the members
        // this program does not know as last read.
        std::lock_guard lock(queue.stateMutex);
        if (queue.knownDocument) {
            theirs.root = copyJson(queue.knownDocument->rootWithoutProjects);
        }
    }
    Written written = writeDocument(path, queue, std::move(theirs), request, false,
                                    base ? &base->lineage : nullptr);
    SaveResult result = savedAs(queue, std::move(written));
    result.recreated = gone;
    return result;
}

bool LocalStorageService::saveThemeModeSync(const std::function<ThemeMode()>& currentMode) const {
    const QString path = resolvedWritePath(m_filePath);
    const FolderWriteLock folderLock(path);
    FileRead current = readFile(path, *m_queue);
    if (current.state == FileState::Unreadable) {
        return false;
    }
    SaveRequest request;
    try {
        request.projects = rootdocument::projectsOf(current.root ? &*current.root : nullptr);
    } catch (const RecordError&) {
        return false;
    }
    request.themeMode = currentMode();
    bool wasBase = false;
    {
        std::lock_guard lock(m_queue->stateMutex);
        wasBase = m_queue->base && m_queue->base->identity &&
                  *m_queue->base->identity == FileIdentity::of(path);
    }
    Written written = writeDocument(path, *m_queue, std::move(current), request);
    if (wasBase) {
        // Only the theme changed: the edits now start from what was written.
        setBase(*m_queue, written);
    }
    return true;
}

namespace {

// The document a file's bytes hold, with its lineage (a version without one named by its
// content). Throws RecordError when they hold none.
std::pair<documentmerge::Document, lineage::Lineage> versionIn(const QByteArray& bytes) {
    const std::string plain = plainTextOf(bytes);
    if (!utf8::isValid(plain)) {
        throw RecordError("not UTF-8");
    }
    documentmerge::Document document = documentmerge::fromText(plain);
    lineage::Lineage named = lineageOf(document, plain);
    return {std::move(document), std::move(named)};
}

enum class CopyOutcome { Merged, NothingNew, Unrelated, Unreadable, FileNotReady };

// Merges one conflict copy into the workspace file (see takeInConflictCopiesSync).
CopyOutcome takeInCopy(const QString& path, FileQueue& queue, const QString& copyPath) {
    const RegularFileRead copyRead = readRegularFile(copyPath, kMaxWorkspaceBytes);
    if (copyRead.status != RegularFileRead::Status::Read) {
        return CopyOutcome::Unreadable;
    }
    std::optional<std::pair<documentmerge::Document, lineage::Lineage>> copy;
    try {
        copy = versionIn(copyRead.bytes);
    } catch (const std::exception&) {
        return CopyOutcome::Unreadable;
    }
    FileRead current = readFile(path, queue, false);
    if (current.bytes.isEmpty()) {
        return CopyOutcome::FileNotReady; // gone or unreadable: the next look tries again
    }
    std::optional<std::pair<documentmerge::Document, lineage::Lineage>> ours;
    try {
        ours = versionIn(current.bytes);
    } catch (const std::exception&) {
        return CopyOutcome::FileNotReady;
    }
    const lineage::Lineage& oursNamed = ours->second;
    const lineage::Lineage& copyNamed = copy->second;
    if (oursNamed.contains(copyNamed.revision)) {
        return CopyOutcome::NothingNew;
    }
    std::optional<documentmerge::Document> kept;
    const documentmerge::Document* from = &ours->first;
    if (!copyNamed.contains(oursNamed.revision)) {
        const std::string common = lineage::newestCommon(oursNamed, copyNamed);
        if (common.empty()) {
            return CopyOutcome::Unrelated;
        }
        std::shared_ptr<VersionStore> versions;
        {
            std::lock_guard lock(queue.stateMutex);
            versions = queue.versions;
        }
        if (versions) {
            kept = versions->get(common);
        }
        if (!kept) {
            // The version both come from is no longer kept: nothing of either is dropped.
            kept.emplace();
            kept->rest["projects"] = Json();
        }
        from = &*kept;
    }
    documentmerge::Outcome outcome = documentmerge::merge(*from, ours->first, copy->first);
    keepVersion(queue, std::make_shared<const documentmerge::Document>(std::move(copy->first)),
                copyNamed, Origin::ConflictCopy);
    if (documentmerge::sameContentIgnoringLineage(outcome.document, ours->first)) {
        return CopyOutcome::NothingNew;
    }
    const lineage::Lineage mergedNamed =
        lineage::stamp(outcome.document.rest, {&oursNamed, &copyNamed});
    auto text = std::make_shared<const std::string>(documentmerge::toText(outcome.document));
    current.state = LocalStorageService::FileState::Document;
    commitText(path, queue, current, false, *text, copyJson(outcome.document.rest));
    keepVersion(queue, text, mergedNamed, Origin::Saved);
    return CopyOutcome::Merged;
}

} // namespace

ConflictTakeIn LocalStorageService::takeInConflictCopiesSync() const {
    ConflictTakeIn result;
    FileQueue& queue = *m_queue;
    keepPendingVersions(queue);
    const QString path = resolvedWritePath(m_filePath);
    const FolderWriteLock folderLock(path);
    for (const QString& copyPath : conflictcopies::copiesBeside(path)) {
        const QString name = QFileInfo(copyPath).fileName();
        switch (takeInCopy(path, queue, copyPath)) {
        case CopyOutcome::Merged:
            result.recovered.push_back(name);
            [[fallthrough]];
        case CopyOutcome::NothingNew:
            conflictcopies::moveToKeptFolder(copyPath, path);
            break;
        case CopyOutcome::Unreadable: {
            std::lock_guard lock(queue.stateMutex);
            auto& told = queue.unreadableCopiesTold;
            if (std::find(told.begin(), told.end(), copyPath) == told.end()) {
                told.push_back(copyPath);
                result.unreadable.push_back(name);
            }
            break;
        }
        case CopyOutcome::Unrelated:
        case CopyOutcome::FileNotReady:
            break;
        }
    }
    return result;
}

void LocalStorageService::takeInConflictCopies(QObject* context,
                                               std::function<void(ConflictTakeIn)> done) const {
    runQueued(
        m_queue, context, std::move(done), [](const char*) { return ConflictTakeIn{}; },
        [service = *this] { return service.takeInConflictCopiesSync(); });
    keepVersionsLater(m_queue);
}

void LocalStorageService::releaseLater(std::shared_ptr<void> data) const {
    FileThread(m_queue).post([data = std::move(data)]() mutable { data.reset(); });
}

void LocalStorageService::loadWorkspace(QObject* context,
                                        std::function<void(LoadResult)> done) const {
    runQueued(m_queue, context, std::move(done), loadFailure, [service = *this] {
        return LoadResult{service.loadWorkspaceSync(), {}};
    });
    keepVersionsLater(m_queue);
}

void LocalStorageService::loadAhead() const {
    FileThread(m_queue).post([service = *this] {
        const FileIdentity before = FileIdentity::of(service.m_filePath);
        auto loaded = std::make_shared<LoadedWorkspace>(service.loadWorkspaceSync());
        if (before.size >= 0 && FileIdentity::of(service.m_filePath) == before) {
            std::lock_guard lock(service.m_queue->stateMutex);
            service.m_queue->loadedAhead = std::move(loaded);
            service.m_queue->loadedAheadFrom = before;
        }
    });
}

void LocalStorageService::loadThemeMode(QObject* context,
                                        std::function<void(ThemeMode)> done) const {
    runQueued(m_queue, context, std::move(done), themeFailure,
              [service = *this] { return service.loadThemeModeSync(); });
}

void LocalStorageService::saveProjects(SaveRequest request, QObject* context,
                                       std::function<void(SaveResult)> done) const {
    runQueued(
        m_queue, context, std::move(done), saveFailure,
        [service = *this, request = std::move(request)] { return service.saveSync(request); });
    keepVersionsLater(m_queue);
}

void LocalStorageService::saveThemeMode(std::function<ThemeMode()> currentMode, QObject* context,
                                        std::function<void(SaveResult)> done) const {
    runQueued(m_queue, context, std::move(done), saveFailure,
              [service = *this, currentMode = std::move(currentMode)] {
                  return saved(service.saveThemeModeSync(currentMode));
              });
}

bool LocalStorageService::createEmptyDatabase(const QString& path) {
    return FileThread(path).runAndWait([path] {
        makeFolder(QFileInfo(path).absolutePath());
        try {
            writeFileAtomically(path, QByteArrayLiteral(R"({"projects":[]})"));
            return true;
        } catch (const StorageError&) {
            return false;
        }
    });
}

std::vector<KeptVersion> LocalStorageService::historySync() const {
    FileQueue& queue = *m_queue;
    keepPendingVersions(queue);
    std::shared_ptr<VersionStore> versions;
    lineage::Lineage current;
    {
        std::lock_guard lock(queue.stateMutex);
        versions = queue.versions;
        if (queue.mergedBase) {
            current = queue.mergedBase->lineage;
        } else if (queue.base) {
            current = queue.base->lineage;
        }
    }
    if (!versions) {
        return {};
    }
    if (!current.known()) {
        // Not opened in this run: the file tells which versions it comes from.
        const FileRead read = readFile(m_filePath);
        if (!read.root) {
            return {};
        }
        current = lineage::of(*read.root);
        if (!current.known()) {
            current.revision = lineage::contentRevision(plainTextOf(read.bytes));
        }
    }
    return versions->history(current);
}

std::optional<LoadedWorkspace> LocalStorageService::keptVersionSync(
    const std::string& revision) const {
    const std::vector<KeptVersion> kept = historySync();
    if (std::none_of(kept.begin(), kept.end(),
                     [&](const KeptVersion& version) { return version.revision == revision; })) {
        return std::nullopt; // not a version of this workspace
    }
    std::shared_ptr<VersionStore> versions;
    {
        std::lock_guard lock(m_queue->stateMutex);
        versions = m_queue->versions;
    }
    std::optional<documentmerge::Document> document = versions->get(revision);
    if (!document) {
        return std::nullopt;
    }
    return loadedFrom(std::move(*document));
}

void LocalStorageService::history(QObject* context,
                                  std::function<void(std::vector<KeptVersion>)> done) const {
    runQueued(
        m_queue, context, std::move(done),
        [](const char*) { return std::vector<KeptVersion>(); },
        [service = *this] { return service.historySync(); });
}

void LocalStorageService::keptVersion(
    std::string revision, QObject* context,
    std::function<void(std::optional<LoadedWorkspace>)> done) const {
    runQueued(
        m_queue, context, std::move(done),
        [](const char*) { return std::optional<LoadedWorkspace>(); },
        [service = *this, revision = std::move(revision)] {
            return service.keptVersionSync(revision);
        });
}

std::shared_ptr<VersionStore> LocalStorageService::versionStore() const {
    std::lock_guard lock(m_queue->stateMutex);
    return m_queue->versions;
}

void LocalStorageService::useVersionStore(std::shared_ptr<VersionStore> versions) const {
    std::lock_guard lock(m_queue->stateMutex);
    m_queue->versions = std::move(versions);
}

} // namespace quillbox
