/*
 * Times saving, opening, exporting and importing one workspace, with the load at the top supplying
 * the data for every save and export. Each run takes one sample per operation, and the import
 * reads back the file that the export just before it wrote. A failed copy or an import that yields
 * nothing throws, so no partial figures are returned.
 */
#include "interchange_figures.h"

#include "bench_clock.h"
#include "workspace_generator.h"

#include "core/interchange/interchange_file.h"
#include "core/interchange/opml_format.h"
#include "core/records/note_model.h"
#include "core/storage/atomic_file.h"
#include "core/storage/local_storage_service.h"

#include <QDateTime>
#include <QFile>

#include <stdexcept>

namespace quillbox::bench {

namespace {

using namespace interchange;

// The position is the key: entry f here, suffix f below and slot f of the exports, imports and
// exportBytes arrays belong to one format, so a reorder must touch them all, with the names in the
// header.
constexpr std::array<Format, 3> kFormats = {Format::Markdown, Format::Opml, Format::PlainText};
constexpr std::array<const char*, 3> kSuffixes = {"md", "opml", "txt"};

} // namespace

InterchangeFigures measureInterchange(const QString& path, const QString& folder, int runs) {
    const LoadedWorkspace workspace = LocalStorageService(path).loadWorkspaceSync();
    const interchange::NotesByProject notes = readStoredNotes(workspace.notesRaw).notes;
    const SaveRequest request = saveRequestOf(workspace);
    const OpmlHead head{"Benchmark", opmlDate(QDateTime::currentDateTimeUtc())};

    InterchangeFigures figures;
    for (int run = 0; run < runs; ++run) {
        // Every save and load goes to a file of its own, so no run finds what an earlier one
        // left in the file's queue.
        const QString tag = QString::number(run);
        double start = nowMs();
        // The temporary service is built and destroyed within the timed span.
        LocalStorageService(folder + "/save-" + tag + ".qbxdb").saveSync(request);
        figures.save.push_back(nowMs() - start);

        const QString copy = folder + "/open-" + tag + ".qbxdb";
        if (!QFile::copy(path, copy)) {
            throw std::runtime_error("cannot copy the workspace");
        }
        // Restarted after the copy, so that copying the file is not counted as opening it.
        start = nowMs();
        const LoadedWorkspace loaded = LocalStorageService(copy).loadWorkspaceSync();
        figures.open.push_back(nowMs() - start);

        for (std::size_t f = 0; f < kFormats.size(); ++f) {
            const QString file = folder + "/export-" + tag + "." + kSuffixes[f];
            start = nowMs();
            const std::string document =
                exportDocument(kFormats[f], workspace.projects, notes, head);
            writeFileAtomically(file, QByteArray::fromStdString(document));
            figures.exports[f].push_back(nowMs() - start);
            // Overwritten by each run, so the last run's size in bytes is what remains.
            figures.exportBytes[f] = document.size();

            start = nowMs();
            const std::vector<ImportedProject> imported = importFile(file);
            figures.imports[f].push_back(nowMs() - start);
            // An empty result is an error only if there were projects to export.
            if (imported.empty() && !workspace.projects.empty()) {
                throw std::runtime_error("an export imported as nothing");
            }
        }
    }
    return figures;
}

} // namespace quillbox::bench
