#include "core/storage/config_service.h"

#include "core/records/json.h"
#include "core/records/utf8.h"
#include "core/storage/atomic_file.h"
#include "core/storage/json_reader.h"
#include "core/storage/regular_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>
#include <string>

namespace quillbox {

namespace {

constexpr const char* kPathKey = "databasePath";

std::runtime_error writeFailure(const QString& path, const QString& reason) {
    return std::runtime_error(
        QStringLiteral("cannot write %1: %2").arg(path, reason).toStdString());
}

} // namespace

ConfigService::ConfigService(const KnownFolders& folders) : m_folders(folders) {}

QString ConfigService::configFilePath() const {
    // Always "/": Qt takes it on every platform, and the stored form must not vary.
    return m_folders.appSupportDir() + QLatin1Char('/') + QLatin1String(kFileName);
}

std::optional<QString> ConfigService::loadDatabasePath() const {
    const RegularFileRead read = readRegularFile(configFilePath(), kMaxConfigBytes);
    if (read.status != RegularFileRead::Status::Read) {
        return std::nullopt;
    }
    const QByteArray& bytes = read.bytes;
    const std::string text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (!utf8::isValid(text)) {
        return std::nullopt;
    }
    const auto parsed = jsonreader::parse(text);
    if (!parsed || !parsed->is_object()) {
        return std::nullopt;
    }
    const auto member = parsed->find(kPathKey);
    if (member == parsed->end() || !member->is_string()) {
        return std::nullopt; // absent, null and any other type all mean "nothing remembered"
    }
    return QString::fromStdString(member->get<std::string>());
}

void ConfigService::saveDatabasePath(const QString& path) const {
    const QString filePath = configFilePath();
    const QString folder = QFileInfo(filePath).absolutePath();
    if (!makeFolder(folder)) {
        throw writeFailure(filePath, QStringLiteral("cannot create the folder %1").arg(folder));
    }

    Json document = Json::object();
    document[kPathKey] = path.toStdString();
    const std::string text = document.dump(-1, ' ', false, Json::error_handler_t::replace);

    // The program's own file: private, also where an older version left it readable by all.
    writeFileAtomically(filePath, QByteArray::fromStdString(text), kPrivateFileMode);
}

QString ConfigService::resolveOrCreateDefault() const {
    // Only a regular file (a link to one counts) is taken: a remembered path that now names a
    // pipe, a device or a folder would hang or flood the start-up, so the default is used.
    if (const auto remembered = loadDatabasePath(); remembered && QFileInfo(*remembered).isFile()) {
        return *remembered;
    }
    const QString documents = m_folders.documentsDir();
    QString chosen = documents + QStringLiteral("/quillbox.json");
    if (!QFileInfo(chosen).isFile()) {
        chosen = documents + QStringLiteral("/quillbox.qbxdb");
    }
    saveDatabasePath(chosen);
    return chosen;
}

} // namespace quillbox
