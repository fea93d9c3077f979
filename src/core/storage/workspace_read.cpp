/*
 * Reads a workspace file for loads and saves and leaves on the file's queue what later jobs build
 * on. The fast path takes the text from the queue or the disk, parses it, and records the known
 * document and either the text or a merge base, all tied to the file identity they were read
 * under. A save can then take the known document back without parsing, as long as that identity
 * still matches. The general path parses the whole root and tells a missing file from an
 * unreadable one. State shared through the queue, other than its flags, is touched under
 * stateMutex.
 */
#include "core/storage/workspace_read.h"

#include "core/records/record_error.h"
#include "core/records/utf8.h"
#include "core/storage/document_merge.h"
#include "core/storage/envelope.h"
#include "core/storage/file_identity.h"
#include "core/storage/file_queue.h"
#include "core/storage/regular_file.h"
#include "core/storage/root_document.h"
#include "core/storage/version_keeping.h"

#include <future>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>

namespace quillbox::workspaceread {

using rootdocument::plainTextOf;
using versionkeeping::keepVersion;

namespace {

// Bytes of plain text, 4,194,304 (4 MiB), from which readFast starts a second thread for the
// content hash.
constexpr std::size_t kHashBesideFrom = std::size_t{1} << 22;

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
    // For "  [1]" the first character found is '[' at index 2, so the file is refused. An empty
    // head or one of white space alone passes, since the object may still begin beyond it.
    const std::size_t first = head.find_first_not_of(" \t\r\n");
    return first == std::string_view::npos || head[first] == '{';
}

RegularFileRead readWorkspaceFile(const QString& path) {
    return readRegularFile(path, kMaxWorkspaceBytes, mayHoldWorkspace, noWorkspace());
}

} // namespace

// A missing file returns with the default state. Otherwise the state starts as Unreadable and
// becomes Document only once the root has parsed, so an early return can't claim a document.
FileRead readFile(const QString& path, bool parse) {
    FileRead result;
    RegularFileRead read = readWorkspaceFile(path);
    if (read.status == RegularFileRead::Status::Missing) {
        return result;
    }
    result.state = WorkspaceFileState::Unreadable;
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
        result.state = WorkspaceFileState::Document;
    } else {
        result.reason = whyNoDocument(result.bytes);
    }
    return result;
}

// An unreadable file counts as seen too: commitText relies on the flag to refuse to recreate a
// folder that has gone since.
FileRead readFile(const QString& path, FileQueue& queue, bool parse) {
    FileRead result = readFile(path, parse);
    if (result.state != WorkspaceFileState::Missing) {
        queue.fileSeen = true;
    }
    return result;
}

lineage::Lineage lineageOf(const documentmerge::Document& document, std::string_view plain) {
    lineage::Lineage named = lineage::of(document.rest);
    if (!named.known()) {
        named.revision = lineage::contentRevision(plain);
    }
    return named;
}

lineage::Lineage lineageOf(const FileRead& read) {
    lineage::Lineage named = lineage::of(*read.root);
    // The plain text is worked out again only when the root names no revision. `read.bytes` must
    // then hold the file, which a result of readKnown does not once the backup is taken.
    if (!named.known()) {
        named.revision = lineage::contentRevision(plainTextOf(read.bytes));
    }
    return named;
}

std::optional<fastreader::Document> readFast(const QString& path, FileQueue& queue,
                                             bool withProjects, std::shared_ptr<void>* leftovers) {
    FileIdentity before = FileIdentity::of(path);
    if (before.size < 0) {
        return std::nullopt;
    }
    queue.fileSeen = true;
    std::string plain;
    std::shared_ptr<const fastreader::Parsed> parsed;
    {
        std::lock_guard lock(queue.stateMutex);
        // Kept text serves one read at most: it is moved out when the identity matches, and the
        // slot is emptied either way.
        if (queue.decryptedText && queue.decryptedText->identity == before && before.size >= 0) {
            plain = std::move(queue.decryptedText->text);
            parsed = std::move(queue.decryptedText->parsed);
        }
        queue.decryptedText.reset();
    }
    if (plain.empty()) {
        RegularFileRead read = readWorkspaceFile(path);
        if (read.status != RegularFileRead::Status::Read) {
            return std::nullopt;
        }
        // The identity that came with these bytes replaces the one taken earlier, so what is
        // recorded below belongs to the text actually read.
        before = read.identity;
        // Plain JSON is taken as it is; simdjson validates UTF-8 as it parses, as the general
        // reader's caller checks first.
        plain = plainTextOf(read.bytes);
    }
    if (!parsed) {
        parsed = fastreader::Parsed::of(plain);
    }
    // A large document that names no version (see lineageOf) has its content hashed beside
    // the projects' read instead of after it.
    std::future<std::string> contentRevision;
    if (withProjects && parsed && plain.size() >= kHashBesideFrom) {
        const auto revision = parsed->rootString(lineage::kRevisionKey);
        if (!revision || !lineage::isRevisionId(*revision)) {
            try {
                // The task reads `plain` by reference, so the string must not be moved or freed
                // before the task ends.
                contentRevision = std::async(std::launch::async,
                                             [&plain] { return lineage::contentRevision(plain); });
            } catch (const std::system_error&) {
                // No thread to be had: hashed after the read, as for a small document.
            }
        }
    }
    std::optional<fastreader::Document> document =
        parsed ? parsed->read(withProjects) : std::nullopt;
    std::shared_ptr<const documentmerge::Document> loaded;
    lineage::Lineage loadedAs;
    // Recorded only while the file is still the one the text came from. If it was replaced
    // meanwhile, the document is still returned, but the queue's known document and merge base
    // stay as they were and no version is kept.
    if (document && before.size >= 0 && FileIdentity::of(path) == before) {
        std::lock_guard lock(queue.stateMutex);
        queue.knownDocument = KnownDocument{copyJson(document->rootWithoutProjects), before};
        // No hash runs during a read without projects, so the text is free to be moved.
        if (!withProjects) {
            queue.decryptedText.emplace(
                FileQueue::ReadText{before, std::move(plain), std::move(parsed)});
        } else {
            // The records as the text gives them, before the load renews repeated ids.
            loaded = std::make_shared<const documentmerge::Document>(documentmerge::Document{
                document->projects, copyJson(document->rootWithoutProjects)});
            loadedAs = lineage::of(loaded->rest);
            if (!loadedAs.known()) {
                // get() leaves the future invalid, so the wait further down applies only where
                // this line was not reached.
                loadedAs.revision = contentRevision.valid() ? contentRevision.get()
                                                            : lineage::contentRevision(plain);
            }
            queue.base = MergeBase{loaded, nullptr, before, loadedAs};
        }
    }
    if (loaded) {
        // Called after stateMutex has been released. The origin is provisional: a version naming
        // this device as its writer counts as saved here (see VersionKeep).
        keepVersion(queue, std::move(loaded), loadedAs, KeptVersion::Origin::OtherDevice);
    }
    // The future's destructor would wait as well, but only at return, after the text had been
    // moved into `leftovers`.
    if (contentRevision.valid()) {
        contentRevision.wait(); // it reads the text
    }
    if (leftovers && withProjects && document) {
        *leftovers =
            std::make_shared<std::pair<std::string, std::shared_ptr<const fastreader::Parsed>>>(
                std::move(plain), std::move(parsed));
    }
    return document;
}

std::optional<FileRead> readKnown(const QString& path, FileQueue& queue) {
    std::unique_lock lock(queue.stateMutex);
    queue.decryptedText.reset();
    // A mismatch means another writer changed the file or nothing was recorded yet; the caller
    // then has to read it in full.
    if (!queue.knownDocument || FileIdentity::of(path) != queue.knownDocument->identity) {
        return std::nullopt;
    }
    FileRead result;
    result.state = WorkspaceFileState::Document;
    // commitText writes these bytes to the .bak copy on the run's first save. Later saves skip the
    // read and get empty bytes.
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

std::pair<documentmerge::Document, lineage::Lineage> versionIn(const QByteArray& bytes) {
    const std::string plain = plainTextOf(bytes);
    if (!utf8::isValid(plain)) {
        throw RecordError("not UTF-8");
    }
    documentmerge::Document document = documentmerge::fromText(plain);
    // Named before the return moves the document, whose members the lineage is read from.
    lineage::Lineage named = lineageOf(document, plain);
    return {std::move(document), std::move(named)};
}

LoadedWorkspace loadedFrom(documentmerge::Document&& document) {
    LoadedWorkspace workspace;
    workspace.projects = std::move(document.projects);
    workspace.notesRaw = rootdocument::notesRawOf(&document.rest);
    // A workspace name that fails to read is left unset, so it doesn't cost the user the projects
    // and notes.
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

} // namespace quillbox::workspaceread
