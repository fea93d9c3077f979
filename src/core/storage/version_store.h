#pragma once

#include "core/storage/document_merge.h"

#include <QString>

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillbox {

// How much a version store keeps.
struct VersionLimits {
    std::size_t versions = 200;
    qint64 bytes = qint64(256) * 1024 * 1024;
    // An outline younger than this is kept even when no version names it yet: another
    // process may have written it for a version it is about to write.
    qint64 outlineGraceMs = 5'000;
};

// Recent versions of workspaces, kept by revision in the user's application data, so that a
// save meeting a version made elsewhere from an older one can merge against the version both
// came from. Each version is a small index of its projects and other members; the outlines
// are kept apart under the hash of their stored text, so a project that did not change
// between versions is kept once. Everything is encrypted as the workspace is, readable by
// the user alone, and bounded in count and size: the oldest versions go first.
//
// A help, not a duty: nothing here throws, a version that cannot be written is not kept, and
// one that cannot be read is as good as evicted (the merge then keeps both sides whole).
// Safe to use from several file queues at once.
class VersionStore {
public:
    using Limits = VersionLimits;

    explicit VersionStore(QString folder, Limits limits = {});

    // The store beside the configuration file ("versions" in the application data folder);
    // none when that folder is unknown.
    static std::shared_ptr<VersionStore> standard();

    const QString& folder() const { return m_folder; }

    // Keeps `document` under the revision its root members name (see lineage). `outlines`,
    // where given and set, are the stored texts of its projects' outlines, indexed like its
    // projects (saves have them at hand). A version without a revision is not kept.
    // `revision`, when given, names a version whose members name none (an older build wrote
    // it; see lineage::contentRevision).
    void put(const documentmerge::Document& document,
             const std::vector<std::shared_ptr<const std::string>>& outlines = {},
             const std::string& revision = {});
    // The version kept under `revision`, or none.
    std::optional<documentmerge::Document> get(std::string_view revision) const;
    bool contains(std::string_view revision) const;

    // Bytes the store takes on disk.
    qint64 diskUse() const;

private:
    QString versionPath(std::string_view revision) const;
    QString outlinePath(const std::string& hash) const;
    std::string hashOf(const std::shared_ptr<const std::string>& outline);
    void evict();

    QString m_folder;
    Limits m_limits;
    mutable std::mutex m_mutex;
    // The hash of each stored outline text a save handed in, by its address: a project that
    // did not change comes back as the same text, which is then not hashed again.
    std::unordered_map<const std::string*, std::pair<std::weak_ptr<const std::string>, std::string>>
        m_hashes;
};

} // namespace quillbox
