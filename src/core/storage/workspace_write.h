#pragma once

#include "core/records/json.h"
#include "core/storage/file_identity.h"
#include "core/storage/file_queue.h"
#include "core/storage/lineage.h"
#include "core/storage/workspace_io.h"
#include "core/storage/workspace_read.h"

#include <QString>

#include <string>
#include <vector>

namespace quillbox {

// The writing side of a workspace file's jobs: the text a save composes, the run's backup,
// the unreadable file kept aside, the atomic write, and what the edits go on from. Every
// function taking the queue runs inside a job of the file, so nothing else touches the file
// in between.
namespace workspacewrite {

// What one write left on disk.
struct Written {
    std::vector<StoredOutline> outlines;
    // What was written, as later merges start from it; its identity is the file's new version.
    MergeBase base;
    QString setAsideAs; // where an unreadable file was kept, when one was
};

// The text of `root` with the request's members set in it (members this program does not
// know stay where they are). Gives the stored text of each project's outline in `outlines`.
// With `parents`, the text names its lineage (descending from them), given in `written`.
std::string composeText(Json& root, const SaveRequest& request,
                        std::vector<StoredOutline>& outlines,
                        const std::vector<const lineage::Lineage*>* parents = nullptr,
                        lineage::Lineage* written = nullptr);

// Writes `plain` (in its envelope) over the file that was just read as `current`, taking the
// run's backup first and keeping an unreadable file aside. `root` is the document without
// its projects, remembered as the file's known version.
FileIdentity commitText(const QString& path, FileQueue& queue,
                        const workspaceread::FileRead& current, bool keepAside,
                        const std::string& plain, Json root, QString* setAsideAs = nullptr);

// The read-modify-write of one save, given what was just read from the file.
// `parent` is the version written over, when the caller knows it better than the file's own
// members tell (a version named by its content); otherwise the file's members are read.
Written writeDocument(const QString& path, FileQueue& queue, workspaceread::FileRead current,
                      const SaveRequest& request, bool setAsideExisting = false,
                      const lineage::Lineage* parent = nullptr);

// What the edits go on from.
void setBase(FileQueue& queue, MergeBase base);
void setBase(FileQueue& queue, const Written& written);

// A save that went through; `written` is false when nothing had to be written.
SaveResult saved(bool written, std::vector<StoredOutline> storedOutlines = {});

} // namespace workspacewrite
} // namespace quillbox
