#pragma once

#include "core/interchange/interchange_types.h"

#include <QDateTime>

#include <string>
#include <string_view>
#include <vector>

namespace quillbox::interchange {

// OPML 2.0: one <outline text="…"> per project with its tasks nested inside by level,
// _complete="true" on completed tasks, and the project's notes in its _note, separated by a
// blank line (a note that is empty is left out).
std::string exportOpml(const std::vector<Project>& projects, const NotesByProject& notes,
                       const OpmlHead& head);

// One project per outline at the top of <body>, its nested outlines as tasks. A task is
// completed by _complete="true" or _status="checked"; the project's _note becomes its notes
// (split at blank lines), a task's _note a further note headed by the task's title. Throws
// InterchangeError when the text is not well-formed XML with an <opml> root.
std::vector<ImportedProject> importOpml(std::string_view text);

// `moment` as OPML dates are written (RFC 822, in GMT): "Tue, 15 Dec 2026 10:00:00 GMT".
std::string opmlDate(const QDateTime& moment);

} // namespace quillbox::interchange
