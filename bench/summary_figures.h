#pragma once

#include <QString>

#include <vector>

namespace quillbox::bench {

// What changed between two versions of the workspace at `path`, worked out as the history
// screen does for each row: both versions read from the file on their own (they share
// nothing), the newer one edited all over (tasks added, removed, retitled, ticked, moved; a
// project removed, one renamed, a note changed). Samples in milliseconds, one per run, of
// the comparison and its summary text.
struct SummaryFigures {
    std::vector<double> samples;
    int tasks = 0;
    QString summary;
};

SummaryFigures measureSummary(const QString& path, int runs);

} // namespace quillbox::bench
