// libFuzzer target over everything that reads a workspace file: the envelope, the UTF-8 and
// JSON checks, the records, the task tree and every loader, plus the configuration file.
//
// Each input is stored as a database file and read the way the program reads it. When it
// loads, it is saved back the way the controller saves it, and the saved file must read back
// and save again to the very same document: a load or save that loses or alters anything,
// reads its own output differently, or fails on it, aborts with a message.

#include "core/records/note_model.h"
#include "core/records/record_error.h"
#include "core/storage/config_service.h"
#include "core/storage/envelope.h"
#include "core/storage/json_writer.h"
#include "core/storage/known_folders.h"
#include "core/storage/lineage.h"
#include "core/storage/local_storage_service.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

using namespace quillbox;

namespace {

class FuzzFolders final : public KnownFolders {
public:
    explicit FuzzFolders(QString root) : m_root(std::move(root)) {}
    QString appSupportDir() const override { return m_root; }
    QString documentsDir() const override { return m_root; }

private:
    QString m_root;
};

struct Workspace {
    QString folder;
    QString database;
    QString enveloped;
    std::unique_ptr<FuzzFolders> folders;
};

const Workspace& workspace() {
    static const Workspace instance = [] {
        // Memory-backed when possible: every input is written and saved several times.
        const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm")
                                                                       : QDir::tempPath();
        static QTemporaryDir dir(base + QStringLiteral("/quillbox-fuzz-XXXXXX"));
        if (!dir.isValid()) {
            std::fputs("fuzz_read_path: cannot make a temporary folder\n", stderr);
            std::abort();
        }
        Workspace w;
        w.folder = dir.path();
        w.database = dir.filePath(QStringLiteral("work.qbxdb"));
        w.enveloped = dir.filePath(QStringLiteral("enveloped.qbxdb"));
        w.folders = std::make_unique<FuzzFolders>(dir.path());
        return w;
    }();
    return instance;
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_read_path: %s\n", what);
    std::abort();
}

void writeInput(const QString& path, const char* data, std::size_t size) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(data, static_cast<qint64>(size)) != static_cast<qint64>(size)) {
        fail("cannot write the input file");
    }
}

// Everything but the files this target writes itself goes, so nothing piles up.
void clearFolder() {
    QDir dir(workspace().folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
        dir.remove(name);
    }
}

// The save request the controller would make from this loaded workspace, or none when a
// record fails to read (the controller then falls back and keeps the file aside).
std::optional<SaveRequest> asController(LoadedWorkspace loaded) {
    SaveRequest request;
    Json byProject = Json::object();
    for (const auto& [projectId, rawNotes] : loaded.notesRaw) {
        Json list = Json::array();
        for (const Json& raw : rawNotes) {
            try {
                list.push_back(Note::fromJson(raw).toJson());
            } catch (const RecordError&) {
                return std::nullopt;
            }
        }
        byProject[projectId] = std::move(list);
    }
    request.notesByProject = std::make_shared<const Json>(std::move(byProject));
    request.projects = std::move(loaded.projects);
    request.workspaceName = loaded.workspaceName && !loaded.workspaceName->empty()
                                ? *loaded.workspaceName
                                : std::string("Meu Workspace");
    return request;
}

std::string storedText(const LocalStorageService& service) {
    auto root = service.readRoot();
    if (!root) {
        fail("a file this program saved does not read back as a document");
    }
    // Every save names a new version (and itself as its writer); the rest must come back the
    // same.
    for (auto it = root->begin(); it != root->end();) {
        it = lineage::isLineageMember(it.key()) ? root->erase(it) : std::next(it);
    }
    return jsonwriter::dumpCompact(*root);
}

void databaseFile(const char* data, std::size_t size) {
    const Workspace& w = workspace();
    writeInput(w.database, data, size);
    LocalStorageService service(w.database);
    service.useVersionStore(nullptr); // the read path is what is fuzzed, not the kept versions
    const auto state = service.fileState();
    (void)service.loadThemeModeSync();
    std::optional<SaveRequest> request;
    try {
        request = asController(service.loadWorkspaceSync());
    } catch (const RecordError&) {
        return;
    }
    if (!request) {
        return;
    }
    if (state != LocalStorageService::FileState::Document) {
        // Reads as nothing: no records, so no defaults may fail either.
        if (!request->projects.empty() || !request->notesByProject->empty()) {
            fail("a file that reads as nothing gave records");
        }
        return;
    }

    service.saveSync(*request);
    const std::string first = storedText(service);
    std::optional<SaveRequest> again;
    try {
        again = asController(service.loadWorkspaceSync());
    } catch (const RecordError&) {
        fail("a saved workspace failed to read back");
    }
    if (!again) {
        fail("a saved note failed to read back");
    }
    service.saveSync(*again);
    if (storedText(service) != first) {
        fail("a saved workspace read back differently");
    }
}

// The same bytes as the text inside a valid envelope, so the JSON behind it gets explored too.
void envelopedText(const char* data, std::size_t size) {
    const Workspace& w = workspace();
    const std::string sealed = envelope::encrypt(std::string_view(data, size));
    writeInput(w.enveloped, sealed.data(), sealed.size());
    try {
        (void)LocalStorageService(w.enveloped).loadWorkspaceSync();
    } catch (const RecordError&) {
    }
}

void configurationFile(const char* data, std::size_t size) {
    const Workspace& w = workspace();
    const ConfigService config(*w.folders);
    writeInput(config.configFilePath(), data, size);
    (void)config.loadDatabasePath();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const auto* data = reinterpret_cast<const char*>(bytes);
    clearFolder();
    databaseFile(data, size);
    envelopedText(data, size);
    configurationFile(data, size);
    return 0;
}
