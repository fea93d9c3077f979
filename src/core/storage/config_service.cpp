#include "core/storage/config_service.h"

#include "core/records/json.h"
#include "core/records/utf8.h"
#include "core/storage/atomic_file.h"
#include "core/storage/json_reader.h"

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
    QFile file(configFilePath());
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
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
    if (!QDir().mkpath(folder)) {
        throw writeFailure(filePath, QStringLiteral("cannot create the folder %1").arg(folder));
    }

    Json document = Json::object();
    document[kPathKey] = path.toStdString();
    const std::string text = document.dump(-1, ' ', false, Json::error_handler_t::replace);

    writeFileAtomically(filePath, QByteArray::fromStdString(text));
}

QString ConfigService::resolveOrCreateDefault() const {
    if (const auto remembered = loadDatabasePath(); remembered && QFileInfo::exists(*remembered)) {
        return *remembered;
    }
    const QString documents = m_folders.documentsDir();
    QString chosen = documents + QStringLiteral("/quillbox.json");
    if (!QFileInfo::exists(chosen)) {
        chosen = documents + QStringLiteral("/quillbox.qbxdb");
    }
    saveDatabasePath(chosen);
    return chosen;
}

} // namespace quillbox
