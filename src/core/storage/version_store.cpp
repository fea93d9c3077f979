// The version store's files in one place: the versions' indexes, the outlines they share, the
// journal that ties each version to its workspace, and thinning them all together. Just over
// 600 lines because thinning must see all three at once under the store's one lock.

#include "core/storage/version_store.h"

#include "core/records/json.h"
#include "core/storage/atomic_file.h"
#include "core/storage/envelope.h"
#include "core/storage/json_reader.h"
#include "core/storage/json_writer.h"
#include "core/storage/known_folders.h"
#include "core/storage/outline_writer.h"
#include "core/storage/regular_file.h"
#include "core/storage/version_retention.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <unordered_set>

namespace quillbox {

namespace {

// Keeps each version as an index file that names its projects' outlines by hash, so versions with
// an equal outline share one stored text. A put writes the outlines first, then the list of their
// hashes, then the index, and last the journal line that ties the revision to a workspace and a
// time; thinning follows. Reading goes two ways: history answers from the journal alone, while get
// opens an index and then each outline it names. The journal is mirrored in m_entries and
// m_byRevision, and the helpers that use these expect m_mutex to be held and readJournal to have
// run.
constexpr const char* kVersionSuffix = ".version";
constexpr const char* kRefsSuffix = ".refs";
constexpr const char* kOutlineFolder = "outlines";
constexpr const char* kJournalName = "journal";
// The ceiling for one read of sealed bytes from disk: an index, a hash list or an outline, and
// also the journal as a whole.
constexpr qint64 kMaxEntryBytes = qint64(512) * 1024 * 1024;
// A version file the journal does not name (an older build's, or one whose line was lost)
// is left this long: another process may be about to name it.
constexpr qint64 kUnlistedGraceMs = retention::kEveryVersionMs;

// Whether a write of `size` bytes is to fail as on a full disk (see the write seam).
bool failsForTesting(std::size_t size) {
    // A negative limit means none is set. With a limit of 100, a text of 100 bytes is written and
    // one of 101 fails.
    const qint64 limit = atomicWriteLimitForTesting();
    return limit >= 0 && qint64(size) > limit;
}

// write() may take only part of the text, so this goes on from where it stopped. An interrupted
// call is tried again; a return of 0 counts as failure, or the loop could spin without progress.
// An empty text succeeds without a write, as when an empty journal is written.
bool writeAllTo(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

// The store's files need no flush: one lost in a crash is a version not kept. They are
// still written whole under a temporary name first, so a reader never meets half a file.
bool writePrivate(const QString& path, const std::string& text) {
    const QByteArray target = QFile::encodeName(path);
    // The temporary file lies beside its target, so the rename stays within one file system and
    // replaces the target in one step. Its name joins the process id and the time, and O_EXCL
    // refuses a name already taken, so two writers never fill the same file.
    const QByteArray temporary = target + ".tmp-" + QByteArray::number(qint64(::getpid())) + '-' +
                                 QByteArray::number(QDateTime::currentMSecsSinceEpoch());
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    const bool whole = !failsForTesting(text.size()) && writeAllTo(fd, text);
    // close() comes first in the condition, so the descriptor is released even after a failed
    // write. The rename is reached only when both the write and the close succeeded; otherwise the
    // old target stays as it was.
    if (::close(fd) != 0 || !whole || ::rename(temporary.constData(), target.constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

// Gives nothing for a file that cannot be read, is no envelope, or comes back from decrypt
// unchanged. Callers can't tell these cases apart and treat each as an entry that isn't there.
std::optional<std::string> readOpened(const QString& path) {
    RegularFileRead read = readRegularFile(path, kMaxEntryBytes);
    if (read.status != RegularFileRead::Status::Read) {
        return std::nullopt;
    }
    const std::string_view raw(read.bytes.constData(), std::size_t(read.bytes.size()));
    if (!envelope::looksLikeEnvelope(raw)) {
        return std::nullopt;
    }
    std::string plain = envelope::decrypt(raw);
    if (plain == raw) {
        return std::nullopt; // did not open
    }
    return plain;
}

// The outline hashes a version's index names.
std::vector<std::string> outlinesOf(const Json& index) {
    // Projects without a text outline are passed over here, whereas get refuses the whole version:
    // this only gathers names, so each one found still counts.
    std::vector<std::string> hashes;
    const auto projects = index.find("projects");
    if (projects == index.end() || !projects->is_array()) {
        return hashes;
    }
    for (const Json& project : *projects) {
        if (project.is_object() && project.contains("outline") && project["outline"].is_string()) {
            hashes.push_back(project["outline"].get<std::string>());
        }
    }
    return hashes;
}

// The pointer leads into `object` itself and holds only while that Json lives and is not changed.
// Null stands for both a missing member and one that is not text.
const std::string* stringMember(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? &found->get_ref<const std::string&>()
                                                       : nullptr;
}

} // namespace

VersionStore::VersionStore(QString folder, Limits limits, Clock clock)
    : m_folder(std::move(folder)), m_limits(limits), m_clock(std::move(clock)) {}

// Null when the application folder can't be found, so callers must be ready to work without a
// store. The limits are read once here; a later change to the settings does not reach a store
// already made.
std::shared_ptr<VersionStore> VersionStore::standard() {
    try {
        const QString appData = StandardKnownFolders().appSupportDir();
        return std::make_shared<VersionStore>(QDir(appData).filePath(QStringLiteral("versions")),
                                              limitsFromSettings(appData));
    } catch (const std::exception&) {
        return nullptr;
    }
}

// A missing, unreadable or malformed settings file, or a value out of range, leaves the default
// limits in place.
VersionLimits VersionStore::limitsFromSettings(const QString& appDataFolder) {
    Limits limits;
    const RegularFileRead read = readRegularFile(
        QDir(appDataFolder).filePath(QLatin1String(kSettingsFileName)), kMaxConfigBytes);
    if (read.status != RegularFileRead::Status::Read) {
        return limits;
    }
    const std::optional<Json> settings =
        jsonreader::parse(std::string_view(read.bytes.constData(), std::size_t(read.bytes.size())));
    if (!settings || !settings->is_object()) {
        return limits;
    }
    const auto megabytes = settings->find("maxMegabytes");
    if (megabytes != settings->end() && megabytes->is_number()) {
        const double value = megabytes->get<double>();
        // Fractions are allowed: 1.5 gives 1,572,864 bytes. The upper bound of 2^30 megabytes
        // makes at most 2^50 bytes, which a qint64 holds, so the conversion from double can't
        // overflow.
        if (value >= 1 && value <= double(qint64(1) << 30)) {
            limits.bytes = qint64(value * 1024 * 1024);
        }
    }
    return limits;
}

// The time used to stamp versions and to judge their age for retention. Without a clock of its
// own, the store takes the system's.
qint64 VersionStore::now() const {
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

// The revision becomes a file name as it stands, so put, get and contains test it with
// isRevisionId before they build a path from it.
QString VersionStore::versionPath(std::string_view revision) const {
    return QDir(m_folder).filePath(
        QString::fromLatin1(revision.data(), qsizetype(revision.size())) +
        QLatin1String(kVersionSuffix));
}

QString VersionStore::refsPath(std::string_view revision) const {
    return QDir(m_folder).filePath(
        QString::fromLatin1(revision.data(), qsizetype(revision.size())) +
        QLatin1String(kRefsSuffix));
}

// The hash becomes a file name too: put passes what hashOf computed, and get checks the hash it
// read from an index with isSha256Hex first.
QString VersionStore::outlinePath(const std::string& hash) const {
    return QDir(m_folder).filePath(QLatin1String(kOutlineFolder) + QLatin1Char('/') +
                                   QString::fromLatin1(hash.data(), qsizetype(hash.size())));
}

QString VersionStore::journalPath() const {
    return QDir(m_folder).filePath(QLatin1String(kJournalName));
}

std::string VersionStore::hashOf(const std::shared_ptr<const std::string>& outline) {
    // Remembered by the text's address, to spare hashing a large outline again at each save. An
    // address may be reused once its text is freed, so the weak pointer must still lead to this
    // very object before the remembered hash counts.
    if (const auto known = m_hashes.find(outline.get()); known != m_hashes.end()) {
        if (known->second.first.lock() == outline) {
            return known->second.second;
        }
    }
    std::string hash = lineage::sha256Hex(*outline);
    // Past 256 entries, those whose text is gone are cleared out. Entries for living texts stay,
    // so the map may still be larger afterwards.
    if (m_hashes.size() > 256) {
        std::erase_if(m_hashes, [](const auto& entry) { return entry.second.first.expired(); });
    }
    m_hashes[outline.get()] = {outline, hash};
    return hash;
}

// Each line of the journal is one version's entry in its own envelope. A line that does not
// open or read is passed over: the versions it named are then as good as gone.
void VersionStore::readJournal() const {
    const QString path = journalPath();
    const FileIdentity identity = FileIdentity::of(path);
    // Another process may have appended to the journal or replaced it, so the cached entries serve
    // only while the file's identity is the one last read. A negative size never counts as
    // unchanged.
    if (identity.size >= 0 && identity == m_journalRead) {
        return;
    }
    m_entries.clear();
    m_byRevision.clear();
    m_journalRead = identity;
    const RegularFileRead read = readRegularFile(path, kMaxEntryBytes);
    if (read.status != RegularFileRead::Status::Read) {
        return;
    }
    // The identity that came with the bytes replaces the one taken before the read, since the file
    // may have been replaced between the two calls.
    m_journalRead = read.identity;
    const std::string_view all(read.bytes.constData(), std::size_t(read.bytes.size()));
    std::size_t from = 0;
    while (from < all.size()) {
        // A last line without its newline is still tried.
        std::size_t end = all.find('\n', from);
        if (end == std::string_view::npos) {
            end = all.size();
        }
        const std::string_view line = all.substr(from, end - from);
        from = end + 1;
        if (!envelope::looksLikeEnvelope(line)) {
            continue;
        }
        const std::string plain = envelope::decrypt(line);
        const std::optional<Json> fields = plain == line ? std::nullopt : jsonreader::parse(plain);
        if (!fields || !fields->is_object()) {
            continue;
        }
        const std::string* revision = stringMember(*fields, "revision");
        const std::string* workspace = stringMember(*fields, "workspace");
        const std::string* origin = stringMember(*fields, "origin");
        const std::string* device = stringMember(*fields, "device");
        const auto at = fields->find("at");
        // The device may be missing; the other members may not. Of two lines for one revision the
        // first counts, so a revision has one entry and one workspace.
        if (!revision || !workspace || !origin || at == fields->end() ||
            !at->is_number_integer() || !lineage::isRevisionId(*revision) ||
            !originNamed(*origin) || m_byRevision.contains(*revision)) {
            continue;
        }
        Entry entry;
        entry.version.revision = *revision;
        entry.version.keptAtMs = at->get<qint64>();
        entry.version.device = device ? QString::fromStdString(*device) : QString();
        entry.version.origin = *originNamed(*origin);
        entry.workspace = *workspace;
        // The sealed line is held as it was read, so thinning can write the journal anew without
        // encrypting each entry again.
        entry.line = std::string(line);
        // Taken before the push_back, so the size is the position the entry is about to get.
        // m_byRevision must always map a revision to its place in m_entries.
        m_byRevision.emplace(entry.version.revision, m_entries.size());
        m_entries.push_back(std::move(entry));
    }
}

// A version joins the workspace of the first of its ancestors the journal knows, then that of
// `related`; failing both, it starts a workspace named after itself. With ancestors B and A, where
// only A is listed, it lands in A's workspace.
std::string VersionStore::workspaceOf(const lineage::Lineage& named,
                                      const std::string& related) const {
    for (const std::string& ancestor : named.ancestors) {
        if (const auto found = m_byRevision.find(ancestor); found != m_byRevision.end()) {
            return m_entries[found->second].workspace;
        }
    }
    if (const auto found = m_byRevision.find(related); found != m_byRevision.end()) {
        return m_entries[found->second].workspace;
    }
    return named.revision;
}

// The caller has made sure that the revision is not listed yet. The entry reaches the cached lists
// only once its line is in the file.
void VersionStore::append(Entry entry) {
    Json fields = {{"revision", entry.version.revision},
                   {"at", entry.version.keptAtMs},
                   {"device", entry.version.device.toStdString()},
                   {"origin", originName(entry.version.origin)},
                   {"workspace", entry.workspace}};
    entry.line = envelope::encrypt(jsonwriter::dumpCompact(fields));
    const std::string text = entry.line + '\n';
    const QByteArray path = QFile::encodeName(journalPath());
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    // One write, so that lines other processes append are never mixed into it.
    const bool written = !failsForTesting(text.size()) &&
                         ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    if (!written) {
        // Whatever part of it landed is a line no reader takes.
        m_journalRead = FileIdentity();
        // Clearing the identity makes the next readJournal read the file again. The version's own
        // files stay behind unlisted, and a later put of the same revision finds them and adds
        // only the line.
        return;
    }
    m_journalRead = FileIdentity::of(journalPath());
    m_byRevision.emplace(entry.version.revision, m_entries.size());
    m_entries.push_back(std::move(entry));
}

// Failures are silent: a version that can't be written is simply not kept. `outlines` goes by
// position, entry i being the stored text of project i.
void VersionStore::put(const documentmerge::Document& document,
                       const std::vector<std::shared_ptr<const std::string>>& outlines,
                       const std::string& revision, const Keep& keep) {
    // A caller may name a version whose content carries no revision; get writes that name into the
    // document when it hands it back.
    const std::string named = revision.empty() ? lineage::of(document.rest).revision : revision;
    if (!lineage::isRevisionId(named)) {
        return;
    }
    std::lock_guard lock(m_mutex);
    readJournal();
    const QString indexPath = versionPath(named);
    // The two are checked apart because either can be missing alone. Files without a line need
    // only the line, a line without its files needs only the files, and with both there is nothing
    // to do, not even thinning.
    const bool listed = m_byRevision.contains(named);
    const bool stored = QFileInfo::exists(indexPath);
    if (listed && stored) {
        return;
    }
    if (!stored) {
        if (!makeFolder(QDir(m_folder).filePath(QLatin1String(kOutlineFolder)))) {
            return;
        }
        Json projects = Json::array();
        std::string refs;
        std::vector<std::string> hashes;
        for (std::size_t i = 0; i < document.projects.size(); ++i) {
            const Project& project = document.projects[i];
            // A missing or null entry in `outlines` costs writing the project's tasks out as text
            // again.
            std::shared_ptr<const std::string> text =
                i < outlines.size() && outlines[i]
                    ? outlines[i]
                    : std::make_shared<const std::string>(
                          outlinewriter::storedOutline(project.tasks));
            const std::string hash = hashOf(text);
            const QString path = outlinePath(hash);
            // The name is the hash of the content, so a file already there holds this text and is
            // reused: ten versions with an unchanged project store its outline once. When a later
            // step fails, outlines already written stay until dropOutlinesNoVersionNames finds
            // them unnamed and old enough.
            if (hash.empty() ||
                (!QFileInfo::exists(path) && !writePrivate(path, envelope::encrypt(*text)))) {
                return;
            }
            projects.push_back(Json{{"id", project.id}, {"name", project.name}, {"outline", hash}});
            refs += hash;
            refs += '\n';
            hashes.push_back(hash);
        }
        // The other members are written as they are, not copied: they may nest deep.
        std::string index =
            jsonwriter::dumpCompact(Json{{"revision", named}, {"projects", projects}});
        // Takes off the closing brace so that one more member can follow:
        // {"projects":[],"revision":"r"} loses its last character, gains ,"rest": and the rest's
        // own text, and is closed again.
        index.pop_back();
        index += ",\"rest\":";
        index += jsonwriter::dumpCompact(document.rest);
        index += '}';
        // The outlines it names, apart, so that finding the outlines no version names does
        // not open every version.
        if (!writePrivate(refsPath(named), envelope::encrypt(refs)) ||
            !writePrivate(indexPath, envelope::encrypt(index))) {
            QFile::remove(refsPath(named));
            return;
        }
        // Remembered so that the thinning below need not open the list just written.
        m_outlinesNamed[named] = std::move(hashes);
    }
    if (!listed) {
        Entry entry;
        entry.version.revision = named;
        // Zero in atMs stands for now.
        entry.version.keptAtMs = keep.atMs != 0 ? keep.atMs : now();
        entry.version.origin = keep.origin;
        entry.version.device = keep.device.isEmpty()
                                   ? QString::fromStdString(lineage::writerOf(document.rest))
                                   : keep.device;
        // A version read from the file may be one this device wrote earlier, and then it counts as
        // saved here. The device must be filled in before this comparison.
        if (entry.version.origin == KeptVersion::Origin::OtherDevice &&
            entry.version.device == QString::fromStdString(lineage::thisDevice())) {
            entry.version.origin = KeptVersion::Origin::Saved;
        }
        lineage::Lineage lineage = lineage::of(document.rest);
        // Gives workspaceOf the name in use even when the content has none, so a new workspace
        // never gets an empty name, which history takes to mean unknown.
        lineage.revision = named;
        entry.workspace = workspaceOf(lineage, keep.related);
        append(std::move(entry));
    }
    thin();
}

// Puts the document together again from its index and outlines. A missing or malformed piece gives
// nothing at all rather than a document that lacks a project.
std::optional<documentmerge::Document> VersionStore::get(std::string_view revision) const {
    if (!lineage::isRevisionId(revision)) {
        return std::nullopt;
    }
    std::lock_guard lock(m_mutex);
    const std::optional<std::string> indexText = readOpened(versionPath(revision));
    if (!indexText) {
        return std::nullopt;
    }
    const std::optional<Json> index = jsonreader::parse(*indexText);
    if (!index || !index->is_object() || !index->contains("rest") ||
        !(*index)["rest"].is_object() || !index->contains("projects") ||
        !(*index)["projects"].is_array()) {
        return std::nullopt;
    }
    std::vector<std::string> texts;
    std::vector<documentmerge::StoredProject> projects;
    const Json& listed = (*index)["projects"];
    texts.reserve(listed.size());
    for (const Json& project : listed) {
        if (!project.is_object() || !project.contains("id") || !project["id"].is_string() ||
            !project.contains("name") || !project["name"].is_string() ||
            !project.contains("outline") || !project["outline"].is_string() ||
            !lineage::isSha256Hex(project["outline"].get_ref<const std::string&>())) {
            return std::nullopt;
        }
        std::optional<std::string> outline =
            readOpened(outlinePath(project["outline"].get<std::string>()));
        if (!outline) {
            return std::nullopt;
        }
        texts.push_back(std::move(*outline));
    }
    // A second pass, once `texts` has stopped growing, so that nothing taken from texts[i] can be
    // invalidated by a later push_back.
    for (std::size_t i = 0; i < listed.size(); ++i) {
        projects.push_back({listed[i]["id"].get_ref<const std::string&>(),
                            listed[i]["name"].get_ref<const std::string&>(), texts[i]});
    }
    try {
        documentmerge::Document document =
            documentmerge::fromText(documentmerge::composeText((*index)["rest"], projects));
        // The rebuilt document must bear the revision asked for. One with no revision gets it,
        // provided the index records the same name; one with a different revision is refused, so a
        // file under the wrong name is not handed out.
        const std::string named = lineage::of(document.rest).revision;
        if (named.empty() && index->contains("revision") && (*index)["revision"] == revision) {
            // Kept under the name its content gives.
            document.rest[std::string(lineage::kRevisionKey)] = std::string(revision);
        } else if (named != revision) {
            return std::nullopt;
        }
        return document;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Looks only for the index file, without opening it or taking the lock, so true does not promise
// that get will succeed.
bool VersionStore::contains(std::string_view revision) const {
    return lineage::isRevisionId(revision) && QFileInfo::exists(versionPath(revision));
}

// Works for a current version that was never kept itself: its ancestors then lead to the
// workspace.
std::vector<KeptVersion> VersionStore::history(const lineage::Lineage& current) const {
    std::lock_guard lock(m_mutex);
    readJournal();
    std::string workspace;
    if (const auto found = m_byRevision.find(current.revision); found != m_byRevision.end()) {
        workspace = m_entries[found->second].workspace;
    } else {
        // The revision is left empty on purpose: workspaceOf falls back on it, so an empty result
        // here means that no ancestor is known.
        workspace = workspaceOf(lineage::Lineage{{}, current.ancestors}, {});
    }
    std::vector<KeptVersion> versions;
    if (workspace.empty()) {
        return versions;
    }
    // Walked from the end so that the stable sort leaves the later journal entry first among equal
    // times. Of two versions kept at the same moment at positions 3 and 7, 7 comes first, the same
    // order thin uses.
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        if (it->workspace == workspace) {
            versions.push_back(it->version);
        }
    }
    std::stable_sort(versions.begin(), versions.end(),
                     [](const KeptVersion& a, const KeptVersion& b) {
                         return a.keptAtMs > b.keptAtMs;
                     });
    return versions;
}

// Counts all files below the folder at their sealed size: indexes, hash lists, outlines, the
// journal and any temporary file left over.
qint64 VersionStore::diskUse() const {
    qint64 total = 0;
    QDirIterator it(m_folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

// Drops what each workspace's retention lets go, then, while the store is larger than
// allowed, the oldest versions a batch at a time; each workspace's newest stays. The journal
// is written anew without them, and the outlines no version names any longer go too.
void VersionStore::thin() {
    const qint64 nowMs = now();
    // Runs parallel to m_entries by position, so it holds only until forget closes the gaps.
    std::vector<bool> gone(m_entries.size(), false);
    std::map<std::string, std::vector<std::size_t>> byWorkspace;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        byWorkspace[m_entries[i].workspace].push_back(i);
    }
    std::unordered_set<std::string> newest;
    for (auto& group : byWorkspace) {
        std::vector<std::size_t>& indexes = group.second;
        // Newest first; of two kept at the same time, the one the journal names later.
        std::stable_sort(indexes.begin(), indexes.end(), [&](std::size_t a, std::size_t b) {
            return m_entries[a].version.keptAtMs > m_entries[b].version.keptAtMs ||
                   (m_entries[a].version.keptAtMs == m_entries[b].version.keptAtMs && a > b);
        });
        std::vector<qint64> times;
        times.reserve(indexes.size());
        for (const std::size_t i : indexes) {
            times.push_back(m_entries[i].version.keptAtMs);
        }
        // retention::keep needs the times newest first and answers by rank, so indexes[k] leads
        // back to the entry. With entries 4 and 9, where 9 is newer, kept[0] decides gone[9]. Rank
        // 0 is always kept.
        const std::vector<bool> kept = retention::keep(times, nowMs);
        for (std::size_t k = 0; k < indexes.size(); ++k) {
            gone[indexes[k]] = !kept[k];
        }
        // Noted by revision, not by position, because forget renumbers m_entries and the size loop
        // below still needs to know which ones to spare.
        newest.insert(m_entries[indexes.front()].version.revision);
    }
    const auto forget = [&] {
        std::vector<Entry> staying;
        std::string journal;
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            if (gone[i]) {
                QFile::remove(versionPath(m_entries[i].version.revision));
                QFile::remove(refsPath(m_entries[i].version.revision));
            } else {
                // The line is copied out before the entry is moved away; the other way round, the
                // journal could get an empty line.
                journal += m_entries[i].line;
                journal += '\n';
                staying.push_back(std::move(m_entries[i]));
            }
        }
        m_entries = std::move(staying);
        // The positions have shifted, so the map is built anew. This must come before
        // dropOutlinesNoVersionNames, which asks it which versions still exist.
        m_byRevision.clear();
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            m_byRevision.emplace(m_entries[i].version.revision, i);
        }
        // If the journal can't be written, the cleared identity sends the next readJournal back to
        // what is on disk.
        m_journalRead = writePrivate(journalPath(), journal) ? FileIdentity::of(journalPath())
                                                             : FileIdentity();
        dropOutlinesNoVersionNames();
    };
    // With nothing to drop, this spares a new journal and a pass over the folder.
    if (std::find(gone.begin(), gone.end(), true) != gone.end()) {
        forget();
    }
    // Measured again after each batch: outlines may be shared, so the space a version frees can't
    // be told from the version alone.
    while (diskUse() > m_limits.bytes) {
        std::vector<std::size_t> oldestFirst;
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            if (!newest.contains(m_entries[i].version.revision)) {
                oldestFirst.push_back(i);
            }
        }
        // Only the newest of each workspace are left. The store then stays above its limit rather
        // than lose one of them.
        if (oldestFirst.empty()) {
            break;
        }
        std::stable_sort(oldestFirst.begin(), oldestFirst.end(), [&](std::size_t a, std::size_t b) {
            return m_entries[a].version.keptAtMs < m_entries[b].version.keptAtMs;
        });
        gone.assign(m_entries.size(), false);
        // An eighth of what may go, taken across all workspaces: of 40 versions 5 go, then of the
        // remaining 35 go 4. For 7 the division gives 0, and without the minimum of 1 the loop
        // would never end.
        const std::size_t batch = std::max<std::size_t>(1, oldestFirst.size() / 8);
        for (std::size_t k = 0; k < batch; ++k) {
            gone[oldestFirst[k]] = true;
        }
        forget();
    }
}

namespace {

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = text.find('\n', from);
        // Without a further newline, `end` is npos and substr stops at the end of the text. A
        // closing newline adds no empty line: "a\nb\n" gives a and b.
        lines.push_back(text.substr(from, end - from));
        from = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

} // namespace

// Answers from memory where it can, since thinning asks this for each version in the journal. The
// reference holds only until that revision is erased from m_outlinesNamed.
const std::vector<std::string>& VersionStore::outlinesNamedBy(const std::string& revision) {
    if (const auto known = m_outlinesNamed.find(revision); known != m_outlinesNamed.end()) {
        return known->second;
    }
    std::vector<std::string> hashes;
    if (const std::optional<std::string> refs = readOpened(refsPath(revision))) {
        hashes = linesOf(*refs);
    } else {
        // Kept by an older build, without the list of its outlines.
        const std::optional<std::string> text = readOpened(versionPath(revision));
        const std::optional<Json> index = text ? jsonreader::parse(*text) : std::nullopt;
        if (index && index->is_object()) {
            hashes = outlinesOf(*index);
        }
    }
    return m_outlinesNamed[revision] = std::move(hashes);
}

// The outlines named by no version, and the versions the journal does not name, once they
// are older than another process's put could be.
void VersionStore::dropOutlinesNoVersionNames() {
    QDir folder(m_folder);
    // The system's time, not the store's clock, because it is compared with the modification times
    // of files.
    const QDateTime realNow = QDateTime::currentDateTime();
    std::erase_if(m_outlinesNamed,
                  [&](const auto& entry) { return !m_byRevision.contains(entry.first); });
    // First gathers each hash still named, by listed versions and by unlisted ones young enough to
    // stay; only then are outlines removed.
    std::unordered_set<std::string> named;
    for (const Entry& entry : m_entries) {
        for (const std::string& hash : outlinesNamedBy(entry.version.revision)) {
            named.insert(hash);
        }
    }
    for (const QFileInfo& version :
         folder.entryInfoList({QStringLiteral("*") + QLatin1String(kVersionSuffix)}, QDir::Files)) {
        const std::string revision = version.completeBaseName().toStdString();
        if (m_byRevision.contains(revision)) {
            continue;
        }
        // Unlisted files get an hour: one last changed at 10:00 is still there at 10:59 and goes
        // in a pass at 11:00.
        if (version.lastModified() <= realNow.addMSecs(-kUnlistedGraceMs)) {
            QFile::remove(version.filePath());
            QFile::remove(refsPath(revision));
            continue;
        }
        // A young unlisted version still protects its outlines, or another process could list it a
        // moment later and find them gone.
        for (const std::string& hash : outlinesNamedBy(revision)) {
            named.insert(hash);
        }
        m_outlinesNamed.erase(revision); // it may be named yet
    }
    // Outlines are written before the index that names them, so another process's put may just
    // have stored one that nothing names yet. The grace period covers that gap.
    const QDateTime graceStart = realNow.addMSecs(-m_limits.outlineGraceMs);
    for (const QFileInfo& outline :
         QDir(folder.filePath(QLatin1String(kOutlineFolder))).entryInfoList(QDir::Files)) {
        if (!named.contains(outline.fileName().toStdString()) &&
            outline.lastModified() <= graceStart) {
            QFile::remove(outline.filePath());
        }
    }
}

} // namespace quillbox
