#pragma once

#include "core/records/json.h"
#include "core/storage/fast_reader.h"
#include "core/storage/lineage.h"
#include "core/storage/workspace_io.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace quillbox {

class FileQueue;
namespace documentmerge {
struct Document;
}

// The reading side of a workspace file's jobs: the file as a load or a save finds it, by the
// fast reader where it can and by the general reader otherwise. Functions taking the queue
// run inside a job of the file and note there what they read.
namespace workspaceread {

struct FileRead {
    WorkspaceFileState state = WorkspaceFileState::Missing;
    std::optional<Json> root;
    QByteArray bytes; // what was on disk, for the backup
    QString reason;   // why an unreadable file could not be read
};

// With `parse` false only the bytes are read; the state stays Unreadable for the caller to
// settle.
FileRead readFile(const QString& path, bool parse = true);
// Reads the file and notes on its queue that it existed in this run.
FileRead readFile(const QString& path, FileQueue& queue, bool parse = true);

// The document read by the fast reader, which also records it as the file's known version.
// None when the file is missing, unreadable or left to the general reader. A read without
// the projects (the theme, at start-up) keeps the decrypted text and its parse for the load
// that follows. With `leftovers`, a read with the projects hands its text and parse there for
// the caller to free once what it read has been delivered (at a million tasks freeing them
// takes tens of milliseconds); without, they are freed before this returns.
std::optional<fastreader::Document> readFast(const QString& path, FileQueue& queue,
                                             bool withProjects,
                                             std::shared_ptr<void>* leftovers = nullptr);

// The file as a save needs it, taken from the known document when the file is still that
// version (only its bytes are read, and only for the run's backup).
std::optional<FileRead> readKnown(const QString& path, FileQueue& queue);

// The lineage a document read from `plain` names; a version written without one (by an
// older build) is named by its content, as every device reading it names it.
lineage::Lineage lineageOf(const documentmerge::Document& document, std::string_view plain);
// The same for the document a read gave (its root set), named by the text its bytes hold.
lineage::Lineage lineageOf(const FileRead& read);

// The document a file's bytes hold, with its lineage (a version without one named by its
// content). Throws RecordError when they hold none.
std::pair<documentmerge::Document, lineage::Lineage> versionIn(const QByteArray& bytes);

LoadedWorkspace loadedFrom(documentmerge::Document&& document);
documentmerge::Document fromFastRead(fastreader::Document&& read);

} // namespace workspaceread
} // namespace quillbox
