#include "core/storage/save_merge.h"

#include "core/records/record_error.h"
#include "core/storage/atomic_file.h"
#include "core/storage/document_merge.h"
#include "core/storage/file_identity.h"
#include "core/storage/file_queue.h"
#include "core/storage/lineage.h"
#include "core/storage/regular_file.h"
#include "core/storage/version_keeping.h"
#include "core/storage/workspace_write.h"

#include <QFileInfo>

#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quillbox::savemerge {

using versionkeeping::keepVersion;
using workspaceread::FileRead;
using workspaceread::loadedFrom;
using workspacewrite::commitText;
using workspacewrite::composeText;
using workspacewrite::saved;
using Origin = KeptVersion::Origin;

namespace {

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
    kept = versionkeeping::keptOrEmpty(queue, lineage::newestCommon(base.lineage, theirs));
    return *kept;
}

} // namespace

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

} // namespace quillbox::savemerge
