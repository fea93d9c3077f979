#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <vector>

namespace quillbox::bench {

// Export and import of a whole workspace against the program's own save and load of it.
// Every figure is a list of samples in milliseconds, one per run.
struct InterchangeFigures {
    static constexpr std::array<const char*, 3> kFormats = {"Markdown", "OPML", "plain text"};

    std::vector<double> save; // the workspace's JSON, encrypted and written atomically
    std::vector<double> open; // the workspace file read into records
    std::array<std::vector<double>, 3> exports; // the document made and written atomically
    std::array<std::vector<double>, 3> imports; // that file read into new projects
    std::array<std::size_t, 3> exportBytes{};
};

// Measures on the workspace at `path`, writing its files into `folder`.
InterchangeFigures measureInterchange(const QString& path, const QString& folder, int runs);

} // namespace quillbox::bench
