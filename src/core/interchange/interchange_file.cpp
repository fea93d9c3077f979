/*
 * Chooses the Markdown, OPML or plain text code for a document, by name, suffix or content.
 * importFile() reads the file whole, settles the format and passes the text to importText(), which
 * prepares it for the chosen parser. Failures to read or parse leave as InterchangeError, with the
 * path in the message.
 */
#include "core/interchange/interchange_file.h"

#include "core/interchange/interchange_error.h"
#include "core/interchange/markdown_format.h"
#include "core/interchange/opml_format.h"
#include "core/interchange/outline_text.h"
#include "core/interchange/plain_text_format.h"

#include <QFile>
#include <QFileInfo>

namespace quillbox::interchange {

namespace {

std::string toStd(const QString& text) {
    return text.toStdString();
}

// "xml" is accepted only here, so it is neither a format name nor a suffix that isImportFileName()
// approves.
std::optional<Format> formatFromSuffix(const QString& path) {
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.compare(u"xml", Qt::CaseInsensitive) == 0) {
        return Format::Opml;
    }
    return formatFromName(suffix);
}

// Markup is looked for first, then a top-level heading on any line. "#tag" and "## Part" do not
// count as one, so a text with nothing else is plain text.
Format formatFromContent(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && text[first] == '<') {
        return Format::Opml;
    }
    for (std::string_view line : outlinetext::splitLines(text)) {
        if (line == "#" || line.starts_with("# ")) {
            return Format::Markdown;
        }
    }
    return Format::PlainText;
}

} // namespace

std::optional<Format> formatFromName(QStringView name) {
    const QString lower = name.toString().toLower();
    if (lower == u"md" || lower == u"markdown") {
        return Format::Markdown;
    }
    if (lower == u"opml") {
        return Format::Opml;
    }
    if (lower == u"txt" || lower == u"text") {
        return Format::PlainText;
    }
    return std::nullopt;
}

QString fileSuffix(Format format) {
    switch (format) {
    case Format::Markdown:
        return QStringLiteral(".md");
    case Format::Opml:
        return QStringLiteral(".opml");
    case Format::PlainText:
        break;
    }
    return QStringLiteral(".txt");
}

bool isImportFileName(const QString& path) {
    const QString suffix = QFileInfo(path).suffix();
    // "text" is read when named on the command line but not offered in the dialogs.
    return formatFromName(suffix).has_value() && suffix.compare(u"text", Qt::CaseInsensitive) != 0;
}

std::string exportDocument(Format format, const std::vector<Project>& projects,
                           const NotesByProject& notes, const OpmlHead& head) {
    switch (format) {
    case Format::Markdown:
        return exportMarkdown(projects, notes);
    case Format::Opml:
        return exportOpml(projects, notes, head);
    case Format::PlainText:
        break;
    }
    // Plain text is given no notes, so they are absent from that export.
    return exportPlainText(projects);
}

std::vector<ImportedProject> importText(std::string_view text, Format format,
                                        const std::string& name) {
    // OPML goes in untouched, as the XML reader handles a byte order mark and the declared
    // encoding itself.
    if (format == Format::Opml) {
        return importOpml(text);
    }
    // The UTF-8 byte order mark would otherwise stand in front of the '#' of a first heading.
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    const std::string clean = outlinetext::cleanLines(text);
    if (format == Format::Markdown) {
        return importMarkdown(clean, name);
    }
    std::vector<ImportedProject> projects;
    projects.push_back(importPlainText(clean, name));
    return projects;
}

std::vector<ImportedProject> importFile(const QString& path) {
    const QFileInfo info(path);
    if (info.isDir()) {
        throw InterchangeError(toStd(QStringLiteral("%1 is a folder").arg(path)));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw InterchangeError(
            toStd(QStringLiteral("cannot read %1: %2").arg(path, file.errorString())));
    }
    const QByteArray bytes = file.readAll();
    // readAll() returns what it got before a failure, so without this check a partly read file
    // would pass for a whole one.
    if (file.error() != QFileDevice::NoError) {
        throw InterchangeError(
            toStd(QStringLiteral("cannot read %1: %2").arg(path, file.errorString())));
    }
    const std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    // The suffix wins over the content: a .txt file that holds "# Work" is still read as plain
    // text.
    const Format format = formatFromSuffix(path).value_or(formatFromContent(text));
    try {
        // Only the last suffix is dropped, so "my.list.md" supplies the name "my.list".
        return importText(text, format, toStd(info.completeBaseName()));
    } catch (const InterchangeError& error) {
        // Other exceptions, such as the one IdBatch throws without random bytes, pass through
        // without the path.
        throw InterchangeError(toStd(path) + ": " + error.what());
    }
}

} // namespace quillbox::interchange
