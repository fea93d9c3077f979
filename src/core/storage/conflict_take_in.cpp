/*
 * Brings the changes held in conflict copies into the workspace file, one copy after the other.
 * Each copy is parsed, placed against the workspace by lineage, merged and committed before the
 * next is looked at, so a later copy merges with the result of the earlier ones. The folder lock
 * is held from before the copies are listed until the last is done. What happens to a copy
 * afterwards hangs on its CopyOutcome alone.
 */
#include "core/storage/conflict_take_in.h"

#include "core/storage/atomic_file.h"
#include "core/storage/conflict_copies.h"
#include "core/storage/document_merge.h"
#include "core/storage/file_queue.h"
#include "core/storage/lineage.h"
#include "core/storage/regular_file.h"
#include "core/storage/version_keeping.h"
#include "core/storage/workspace_read.h"
#include "core/storage/workspace_write.h"

#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace quillbox::conflicttakein {

using versionkeeping::keepVersion;
using workspaceread::FileRead;
using workspaceread::readFile;
using workspaceread::versionIn;
using workspacewrite::commitText;
using Origin = KeptVersion::Origin;

namespace {

// Merged and NothingNew mean the copy is finished with and may be moved away; the other three
// leave it where it lies.
enum class CopyOutcome { Merged, NothingNew, Unrelated, Unreadable, FileNotReady };

// Merges one conflict copy into the workspace file (see takeIn).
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
    // The workspace already descends from the copy's version, so merging again could only bring
    // back what was changed since.
    if (oursNamed.contains(copyNamed.revision)) {
        return CopyOutcome::NothingNew;
    }
    std::optional<documentmerge::Document> kept;
    // When the copy descends from the workspace's version, ours is itself the base: ours then
    // counts as unchanged and the merge takes over the copy's changes, removals included.
    const documentmerge::Document* from = &ours->first;
    if (!copyNamed.contains(oursNamed.revision)) {
        const std::string common = lineage::newestCommon(oursNamed, copyNamed);
        if (common.empty()) {
            return CopyOutcome::Unrelated;
        }
        // When the version both come from is no longer kept, nothing of either is dropped.
        kept = versionkeeping::keptOrEmpty(queue, common);
        from = &*kept;
    }
    documentmerge::Outcome outcome = documentmerge::merge(*from, ours->first, copy->first);
    // The copy's document is moved away here, so the merge has to come first. Only the document
    // goes: copyNamed refers to the other half of the pair and stays usable for the stamp below.
    keepVersion(queue, std::make_shared<const documentmerge::Document>(std::move(copy->first)),
                copyNamed, Origin::ConflictCopy);
    if (documentmerge::sameContentIgnoringLineage(outcome.document, ours->first)) {
        return CopyOutcome::NothingNew;
    }
    // Both versions are named as parents. This must happen before toText, which writes out the
    // same `rest`.
    const lineage::Lineage mergedNamed =
        lineage::stamp(outcome.document.rest, {&oursNamed, &copyNamed});
    auto text = std::make_shared<const std::string>(documentmerge::toText(outcome.document));
    current.state = WorkspaceFileState::Document;
    commitText(path, queue, current, false, *text, copyJson(outcome.document.rest));
    keepVersion(queue, text, mergedNamed, Origin::Saved);
    return CopyOutcome::Merged;
}

} // namespace

ConflictTakeIn takeIn(const QString& filePath, FileQueue& queue) {
    ConflictTakeIn result;
    versionkeeping::keepPendingVersions(queue);
    // Copies are looked for beside the file a link leads to, since that is where the write lands.
    const QString path = resolvedWritePath(filePath);
    const FolderWriteLock folderLock(path);
    for (const QString& copyPath : conflictcopies::copiesBeside(path)) {
        const QString name = QFileInfo(copyPath).fileName();
        // The workspace is written before its copy is moved, so a stop between the two leaves the
        // copy in place to be looked at again.
        switch (takeInCopy(path, queue, copyPath)) {
        case CopyOutcome::Merged:
            result.recovered.push_back(name);
            [[fallthrough]];
        case CopyOutcome::NothingNew:
            conflictcopies::moveToKeptFolder(copyPath, path);
            break;
        case CopyOutcome::Unreadable: {
            // The list lives in the queue and outlasts this call, so a copy that stays unreadable
            // is reported once and not on every look.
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

} // namespace quillbox::conflicttakein
