#pragma once

#include <QString>

#include <cstddef>
#include <vector>

namespace quillbox::bench {

// What keeping every version costs. Samples in milliseconds, one per run.
struct HistoryFigures {
    // A save of the large workspace after one task changed, without a version store; and
    // keeping the version it wrote, as the job after the save does.
    std::vector<double> plainSave;
    std::vector<double> keeping;
    // The history of a workspace kept for a year: with the store's journal already read
    // (the screen opened again), and from a store not read yet (a new run, the command line).
    std::vector<double> listWarm;
    std::vector<double> listCold;
    std::size_t listed = 0;    // versions the year leaves
    int puts = 0;              // versions kept over the year
    double fillMs = 0;         // keeping them, with the thinning that comes with each
    long long storeBytes = 0;  // what the year's store takes on disk
};

// Measures with the large workspace at `largePath` and the small one at `smallPath`, writing
// into `folder`; the history spans `days`.
HistoryFigures measureHistory(const QString& largePath, const QString& smallPath,
                              const QString& folder, int runs, int days = 365);

} // namespace quillbox::bench
