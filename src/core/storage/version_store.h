#pragma once

#include "core/storage/document_merge.h"
#include "core/storage/file_identity.h"
#include "core/storage/kept_version.h"
#include "core/storage/lineage.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillbox {

// How much a version store keeps: the versions the retention rule keeps (see
// version_retention.h), within `bytes` on disk.
struct VersionLimits {
    static constexpr qint64 kDefaultBytes = qint64(1024) * 1024 * 1024;
    qint64 bytes = kDefaultBytes;
    // An outline younger than this is kept even when no version names it yet: another
    // process may have written it for a version it is about to write.
    qint64 outlineGraceMs = 5'000;
};

// How a version came to be kept.
struct VersionKeep {
    KeptVersion::Origin origin = KeptVersion::Origin::Saved;
    // The device that wrote it; when empty, the device the version names as its writer
    // (see lineage::writerOf). A version from another device that names this one as its
    // writer was saved here after all.
    QString device;
    // When it was met; 0 for now.
    qint64 atMs = 0;
    // A version of the same workspace, for one whose ancestors the journal does not
    // know (what the writer had open).
    std::string related;
};

// Every version of the user's workspaces, kept in the user's application data so that the
// history of a workspace can be listed and any version of it brought back, and so that a save
// meeting a version made elsewhere from an older one can merge against the version both came
// from. Each version is a small index of its projects and other members; the outlines are
// kept apart under the hash of their stored text, so a project that did not change between
// versions is kept once. A journal names each version with when it was kept, by which device,
// how it came (saved here, taken in from another device, read from a conflict copy) and the
// workspace it belongs to, so a history is listed from the journal alone. Everything is
// encrypted as the workspace is and readable by the user alone (files 0600, folders 0700).
//
// A workspace is known by the versions it is made of: a version belongs to the workspace of
// the first of its ancestors the journal knows, or of the version its writer had open, or
// starts a workspace of its own. The link is kept in the journal, so a history stays whole
// when retention has thinned it far past the ancestors a file names.
//
// The versions of each workspace are thinned as they age (see retention::keep), and the whole
// store is kept within its size: past it, the oldest versions go first (each workspace's newest
// stays).
//
// A help, not a duty: nothing here throws, a version that cannot be written is not kept, and
// one that cannot be read is as good as gone (a merge then keeps both sides whole). Safe to
// use from several file queues at once, and from several processes (each append to the
// journal is one write).
class VersionStore {
public:
    using Limits = VersionLimits;
    // The wall clock in ms since the epoch; tests give their own.
    using Clock = std::function<qint64()>;

    using Keep = VersionKeep;

    // The settings file beside quillbox_config.json that sets the store's size.
    static constexpr const char* kSettingsFileName = "quillbox_history.json";

    explicit VersionStore(QString folder, Limits limits = {}, Clock clock = {});

    // The store beside the configuration file ("versions" in the application data folder),
    // its size as the settings file there sets it; none when that folder is unknown.
    static std::shared_ptr<VersionStore> standard();
    // The limits the settings file in `appDataFolder` sets: {"maxMegabytes": N}; the default
    // for a missing or unreadable file or a value below 1.
    static Limits limitsFromSettings(const QString& appDataFolder);

    const QString& folder() const { return m_folder; }
    const Limits& limits() const { return m_limits; }
    qint64 now() const;

    // Keeps `document` under the revision its root members name (see lineage). `outlines`,
    // where given and set, are the stored texts of its projects' outlines, indexed like its
    // projects (saves have them at hand). A version without a revision is not kept.
    // `revision`, when given, names a version whose members name none (an older build wrote
    // it; see lineage::contentRevision).
    void put(const documentmerge::Document& document,
             const std::vector<std::shared_ptr<const std::string>>& outlines = {},
             const std::string& revision = {}, const Keep& keep = {});
    // The version kept under `revision`, or none.
    std::optional<documentmerge::Document> get(std::string_view revision) const;
    bool contains(std::string_view revision) const;

    // The versions of the workspace `current` is a version of, newest first; empty when the
    // journal knows none of it.
    std::vector<KeptVersion> history(const lineage::Lineage& current) const;

    // Bytes the store takes on disk.
    qint64 diskUse() const;

private:
    struct Entry {
        KeptVersion version;
        std::string workspace; // the first version of its workspace the store kept
        std::string line;      // as the journal holds it
    };

    QString versionPath(std::string_view revision) const;
    QString refsPath(std::string_view revision) const;
    QString outlinePath(const std::string& hash) const;
    QString journalPath() const;
    std::string hashOf(const std::shared_ptr<const std::string>& outline);
    // Brings the journal as read up to the file; under m_mutex.
    void readJournal() const;
    std::string workspaceOf(const lineage::Lineage& named, const std::string& related) const;
    void append(Entry entry);
    void thin();
    void dropOutlinesNoVersionNames();
    // The outlines a version names; read once, then remembered.
    const std::vector<std::string>& outlinesNamedBy(const std::string& revision);

    QString m_folder;
    Limits m_limits;
    Clock m_clock;
    mutable std::mutex m_mutex;
    // The journal as last read or written, and what it was then (re-read when another
    // process changed it).
    mutable std::vector<Entry> m_entries;
    mutable std::unordered_map<std::string, std::size_t> m_byRevision;
    mutable FileIdentity m_journalRead;
    std::unordered_map<std::string, std::vector<std::string>> m_outlinesNamed;
    // The hash of each stored outline text a save handed in, by its address: a project that
    // did not change comes back as the same text, which is then not hashed again.
    std::unordered_map<const std::string*, std::pair<std::weak_ptr<const std::string>, std::string>>
        m_hashes;
};

} // namespace quillbox
