#include "history_figures.h"

#include "bench_clock.h"
#include "workspace_generator.h"

#include "core/storage/atomic_file.h"
#include "core/storage/document_merge.h"
#include "core/storage/envelope.h"
#include "core/storage/lineage.h"
#include "core/storage/local_storage_service.h"
#include "core/storage/version_retention.h"
#include "core/storage/version_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace quillbox::bench {

namespace {

void copyFile(const QString& from, const QString& to) {
    QFile::remove(to);
    if (!QFile::copy(from, to)) {
        throw std::runtime_error("cannot copy the workspace");
    }
}

} // namespace

HistoryFigures measureHistory(const QString& largePath, const QString& smallPath,
                              const QString& folder, int runs, int days) {
    HistoryFigures figures;

    // Saves as the editor makes them: one task changed, the other projects' stored outlines
    // handed back from the save before. Each is then kept as the job after a save keeps it:
    // its document, with the stored outlines the save gave, put into the store.
    const QString savePath = folder + "/history-save.qbxdb";
    copyFile(largePath, savePath);
    const LocalStorageService storage(savePath);
    storage.useVersionStore(nullptr);
    const auto versions = std::make_shared<VersionStore>(folder + "/history-save-versions");
    const LoadedWorkspace opened = storage.loadWorkspaceSync();
    SaveRequest request = saveRequestOf(opened);
    documentmerge::Document kept;
    kept.rest = Json::object();
    kept.rest["projects"] = Json();
    kept.rest["notesByProject"] = copyJson(*request.notesByProject);
    kept.rest["workspaceName"] = opened.workspaceName.value_or("");
    lineage::Lineage keptAs;
    for (int run = -1; run < runs; ++run) {
        const std::size_t changed = std::size_t(run + 1) % request.projects.size();
        request.projects[changed].tasks.mutableAt(0).title = "edit " + std::to_string(run);
        if (changed < request.storedOutlines.size()) {
            request.storedOutlines[changed].reset();
        }
        double start = nowMs();
        const SaveResult saved = storage.saveSync(request);
        const double save = nowMs() - start;
        if (!saved.ok) {
            throw std::runtime_error("save failed");
        }
        request.storedOutlines = saved.storedOutlines;
        kept.projects = request.projects;
        keptAs = lineage::stamp(kept.rest, {&keptAs});
        start = nowMs();
        versions->put(kept, saved.storedOutlines);
        const double keep = nowMs() - start;
        if (run >= 0) { // the first save takes the run's backup; the first keep, every outline
            figures.plainSave.push_back(save);
            figures.keeping.push_back(keep);
        }
    }
    if (!versions->contains(keptAs.revision)) {
        throw std::runtime_error("the version was not kept");
    }

    // A year (or `days`) of versions of the small workspace, one an hour and every half minute of its last
    // hour, on a clock the run moves; the store thins them as it keeps them.
    const QString yearPath = folder + "/history-year.qbxdb";
    const QString yearStore = folder + "/history-year-versions";
    documentmerge::Document document;
    {
        // Read where the year's file is not: what its queue opens is what it lists.
        const LocalStorageService reader(smallPath);
        reader.useVersionStore(nullptr);
        const LoadedWorkspace small = reader.loadWorkspaceSync();
        document.projects = small.projects;
        document.rest = Json::object();
        document.rest["projects"] = Json();
        document.rest["workspaceName"] = small.workspaceName.value_or("year");
    }
    const qint64 end = QDateTime::currentMSecsSinceEpoch();
    qint64 now = end - days * retention::kDayMs;
    VersionStore year(yearStore, VersionLimits{}, [&now] { return now; });
    lineage::Lineage last;
    const double fillStart = nowMs();
    for (int i = 0; now < end; ++i) {
        document.projects[0].tasks.mutableAt(0).title = "hour " + std::to_string(i);
        last = lineage::stamp(document.rest, {&last});
        year.put(document);
        ++figures.puts;
        now += now < end - retention::kHourMs ? retention::kHourMs : 30'000;
    }
    figures.fillMs = nowMs() - fillStart;
    figures.storeBytes = year.diskUse();
    const std::string text = envelope::encrypt(documentmerge::toText(document));
    writeFileAtomically(yearPath, QByteArray::fromStdString(text));

    for (int run = 0; run < runs; ++run) {
        // A service of its own each time: its file's queue knows nothing of the file yet.
        const LocalStorageService cold(yearPath);
        cold.useVersionStore(std::make_shared<VersionStore>(yearStore));
        double start = nowMs();
        const std::vector<KeptVersion> listed = cold.historySync();
        figures.listCold.push_back(nowMs() - start);
        start = nowMs();
        figures.listed = cold.historySync().size();
        figures.listWarm.push_back(nowMs() - start);
        if (listed.size() != figures.listed || listed.empty()) {
            throw std::runtime_error("the year's history did not list");
        }
    }
    LocalStorageService(yearPath).useVersionStore(nullptr);
    return figures;
}

} // namespace quillbox::bench
