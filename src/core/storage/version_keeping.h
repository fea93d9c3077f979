#pragma once

#include "core/storage/kept_version.h"
#include "core/storage/lineage.h"
#include "core/storage/workspace_io.h"

#include <memory>
#include <string>
#include <vector>

namespace quillbox {

class FileQueue;
namespace documentmerge {
struct Document;
}

// How the versions a file's jobs read and write reach its version store: noted by the job
// that met them, kept by a later job, so keeping never holds up a load or a save. Every
// function here runs inside a job of the file (see FileThread), except keepVersionsLater,
// which posts one.
namespace versionkeeping {

// Notes a version this run read or wrote, for the next keeping (see
// FileQueue::pendingVersions). `outlines`: the stored texts of its projects' outlines, where
// known. `origin`: Saved for what this program wrote; OtherDevice for what it read from the
// file (the store tells this device's own versions apart by the writer they name). A version
// without a known lineage, or with no document, is not kept.
void keepVersion(FileQueue& queue, std::shared_ptr<const documentmerge::Document> document,
                 const lineage::Lineage& named, KeptVersion::Origin origin,
                 std::vector<StoredOutline> outlines = {});
// The same for a version at hand only as its text, read when it is kept.
void keepVersion(FileQueue& queue, std::shared_ptr<const std::string> text,
                 const lineage::Lineage& named, KeptVersion::Origin origin);

// Keeps the versions noted since the last time: after each save, and before a save merges.
void keepPendingVersions(FileQueue& queue);

// Keeps them in a job of their own, posted now: after the job that met them, once its
// outcome is on its way.
void keepVersionsLater(const std::shared_ptr<FileQueue>& queue);

// The kept version `revision` of the file, or an empty document when none is named or it is
// no longer kept (a merge from an empty document keeps every record of both sides).
documentmerge::Document keptOrEmpty(FileQueue& queue, const std::string& revision);

} // namespace versionkeeping
} // namespace quillbox
