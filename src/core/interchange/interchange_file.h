#pragma once

#include "core/interchange/interchange_types.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbox::interchange {

enum class Format { Markdown, Opml, PlainText };

// "md" or "markdown", "opml", "txt" or "text", in any letter case.
std::optional<Format> formatFromName(QStringView name);

// What the name of an exported file of `format` ends with: ".md", ".opml" or ".txt".
QString fileSuffix(Format format);

// Whether a file of this name is offered for import: .md, .markdown, .opml or .txt, in any
// letter case.
bool isImportFileName(const QString& path);

// The document of `projects` in `format`; `head` is read for OPML only.
std::string exportDocument(Format format, const std::vector<Project>& projects,
                           const NotesByProject& notes, const OpmlHead& head);

// The projects of a Markdown, OPML or plain text file. The format comes from the suffix
// (.md, .markdown, .opml, .xml, .txt, .text), else from the content. Projects the file does
// not name are named after the file's base name. Throws InterchangeError when the file
// cannot be read or, for OPML, is not well-formed.
std::vector<ImportedProject> importFile(const QString& path);

// The same for text already read; `name` names what the text does not.
std::vector<ImportedProject> importText(std::string_view text, Format format,
                                        const std::string& name);

} // namespace quillbox::interchange
