#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace quillbox {

class FileSession;
class FocusHistory;
class WorkspaceDialogs;
class WorkspaceDocument;

// The files of other programs: exporting the workspace or a project to Markdown, OPML or
// text, and importing such files as projects. The workspace's own file is the FileSession's;
// this only writes files the user named, and reads files into the document as one step.
// The parts it is given must outlive it.
class FileExchange : public QObject {
    Q_OBJECT
public:
    FileExchange(WorkspaceDocument& document, const FileSession& session, FocusHistory& focus,
                 WorkspaceDialogs& dialogs, QObject* parent = nullptr);

    // "Exportar...": asks what and where, writes the file (never the workspace's own) and
    // tells the user when that fails.
    void exportFile();
    // "Importar...": asks for files and imports them.
    void importFiles();
    // The projects of these Markdown, OPML or text files, appended to the workspace as one
    // step; the first of them is selected. Nothing is added when one of them cannot be read:
    // the user is told why. The autosave writes them.
    void importFiles(const QStringList& paths);

private:
    WorkspaceDocument& m_document;
    const FileSession& m_session;
    FocusHistory& m_focus;
    WorkspaceDialogs& m_dialogs;
};

} // namespace quillbox
