#include "core/storage/version_store.h"

#include "core/records/json.h"
#include "core/storage/atomic_file.h"
#include "core/storage/envelope.h"
#include "core/storage/json_reader.h"
#include "core/storage/json_writer.h"
#include "core/storage/known_folders.h"
#include "core/storage/lineage.h"
#include "core/storage/outline_writer.h"
#include "core/storage/regular_file.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <unordered_set>

namespace quillbox {

namespace {

constexpr const char* kVersionSuffix = ".version";
constexpr const char* kOutlineFolder = "outlines";
constexpr qint64 kMaxEntryBytes = qint64(512) * 1024 * 1024;

// The store's files need no flush: one lost in a crash is a version not kept. They are
// still written whole under a temporary name first, so a reader never meets half a file.
bool writePrivate(const QString& path, const std::string& text) {
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temporary = target + ".tmp-" + QByteArray::number(qint64(::getpid())) + '-' +
                                 QByteArray::number(QDateTime::currentMSecsSinceEpoch());
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += std::size_t(n);
    }
    const bool whole = done == text.size();
    if (::close(fd) != 0 || !whole || ::rename(temporary.constData(), target.constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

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

} // namespace

VersionStore::VersionStore(QString folder, Limits limits)
    : m_folder(std::move(folder)), m_limits(limits) {}

std::shared_ptr<VersionStore> VersionStore::standard() {
    try {
        const QString appData = StandardKnownFolders().appSupportDir();
        return std::make_shared<VersionStore>(QDir(appData).filePath(QStringLiteral("versions")));
    } catch (const std::exception&) {
        return nullptr;
    }
}

QString VersionStore::versionPath(std::string_view revision) const {
    return QDir(m_folder).filePath(
        QString::fromLatin1(revision.data(), qsizetype(revision.size())) +
        QLatin1String(kVersionSuffix));
}

QString VersionStore::outlinePath(const std::string& hash) const {
    return QDir(m_folder).filePath(QLatin1String(kOutlineFolder) + QLatin1Char('/') +
                                   QString::fromLatin1(hash.data(), qsizetype(hash.size())));
}

std::string VersionStore::hashOf(const std::shared_ptr<const std::string>& outline) {
    if (const auto known = m_hashes.find(outline.get()); known != m_hashes.end()) {
        if (known->second.first.lock() == outline) {
            return known->second.second;
        }
    }
    std::string hash = lineage::sha256Hex(*outline);
    if (m_hashes.size() > 256) {
        std::erase_if(m_hashes, [](const auto& entry) { return entry.second.first.expired(); });
    }
    m_hashes[outline.get()] = {outline, hash};
    return hash;
}

void VersionStore::put(const documentmerge::Document& document,
                       const std::vector<std::shared_ptr<const std::string>>& outlines,
                       const std::string& revision) {
    const std::string named = revision.empty() ? lineage::of(document.rest).revision : revision;
    if (!lineage::isRevisionId(named)) {
        return;
    }
    std::lock_guard lock(m_mutex);
    const QString indexPath = versionPath(named);
    if (QFileInfo::exists(indexPath)) {
        return;
    }
    if (!makeFolder(QDir(m_folder).filePath(QLatin1String(kOutlineFolder)))) {
        return;
    }
    Json projects = Json::array();
    for (std::size_t i = 0; i < document.projects.size(); ++i) {
        const Project& project = document.projects[i];
        std::shared_ptr<const std::string> text =
            i < outlines.size() && outlines[i]
                ? outlines[i]
                : std::make_shared<const std::string>(outlinewriter::storedOutline(project.tasks));
        const std::string hash = hashOf(text);
        const QString path = outlinePath(hash);
        if (hash.empty() ||
            (!QFileInfo::exists(path) && !writePrivate(path, envelope::encrypt(*text)))) {
            return;
        }
        projects.push_back(Json{{"id", project.id}, {"name", project.name}, {"outline", hash}});
    }
    // The other members are written as they are, not copied: they may nest deep.
    std::string index = jsonwriter::dumpCompact(Json{{"revision", named}, {"projects", projects}});
    index.pop_back();
    index += ",\"rest\":";
    index += jsonwriter::dumpCompact(document.rest);
    index += '}';
    if (writePrivate(indexPath, envelope::encrypt(index))) {
        evict();
    }
}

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
    for (std::size_t i = 0; i < listed.size(); ++i) {
        projects.push_back({listed[i]["id"].get_ref<const std::string&>(),
                            listed[i]["name"].get_ref<const std::string&>(), texts[i]});
    }
    try {
        documentmerge::Document document =
            documentmerge::fromText(documentmerge::composeText((*index)["rest"], projects));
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

bool VersionStore::contains(std::string_view revision) const {
    return lineage::isRevisionId(revision) && QFileInfo::exists(versionPath(revision));
}

qint64 VersionStore::diskUse() const {
    qint64 total = 0;
    QDirIterator it(m_folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

// Drops the oldest versions past the count, then the outlines no version names; then, while
// the store is larger than allowed, the oldest version after another. The newest stays.
void VersionStore::evict() {
    QDir folder(m_folder);
    QFileInfoList versions =
        folder.entryInfoList({QStringLiteral("*") + QLatin1String(kVersionSuffix)}, QDir::Files,
                             QDir::Time); // newest first
    const auto collect = [&] {
        std::unordered_set<std::string> named;
        for (const QFileInfo& version : std::as_const(versions)) {
            const std::optional<std::string> text = readOpened(version.filePath());
            const std::optional<Json> index = text ? jsonreader::parse(*text) : std::nullopt;
            if (index && index->is_object()) {
                for (std::string& hash : outlinesOf(*index)) {
                    named.insert(std::move(hash));
                }
            }
        }
        const QDateTime graceStart =
            QDateTime::currentDateTime().addMSecs(-m_limits.outlineGraceMs);
        for (const QFileInfo& outline :
             QDir(folder.filePath(QLatin1String(kOutlineFolder))).entryInfoList(QDir::Files)) {
            if (!named.contains(outline.fileName().toStdString()) &&
                outline.lastModified() <= graceStart) {
                QFile::remove(outline.filePath());
            }
        }
    };
    bool dropped = false;
    while (versions.size() > qsizetype(m_limits.versions)) {
        QFile::remove(versions.takeLast().filePath());
        dropped = true;
    }
    if (dropped) {
        collect();
    }
    while (versions.size() > 1 && diskUse() > m_limits.bytes) {
        QFile::remove(versions.takeLast().filePath());
        collect();
    }
}

} // namespace quillbox
