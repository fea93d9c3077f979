#pragma once

#include "workspace/version_history_model.h"

#include <QWidget>

#include <string>

class QLabel;
class QListView;
class QListWidget;
class QPushButton;

namespace quillbox {

class VersionOutlineModel;

// One kept version, read-only: its projects, the chosen project's outline and its notes, each
// record marked with what changed since the version before. The records can be brought back:
// Enter on a task or note, Ctrl+R on any record (in the project list: the project), or the
// buttons.
class VersionView : public QWidget {
    Q_OBJECT
public:
    enum class Target { Project, Task, Note };

    explicit VersionView(QWidget* parent = nullptr);

    // Shows the version named `label` ("18/12/2026 14:32:05").
    void showVersion(VersionHistoryModel::Opened opened, const QString& label,
                     const QString& summary);
    const LoadedWorkspace* content() const { return m_opened.content.get(); }
    const QString& label() const { return m_label; }

    QListWidget* projectList() const { return m_projects; }
    QListView* outline() const { return m_outline; }
    QListWidget* noteList() const { return m_notes; }
    QPushButton* restoreButton() const { return m_restore; }
    QPushButton* workspaceButton() const { return m_workspace; }
    // Puts the keyboard on the project list.
    void focusFirst();

    // The record the restore button brings back: the current one of the list last used.
    Target target() const { return m_target; }
    std::string targetId() const;

signals:
    void restoreRequested(VersionView::Target target, const std::string& id);
    void restoreWorkspaceRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The parts of the view, made by the constructor.
    void buildParts();
    void layOut();
    void connectParts();

    void showProject(int row);
    void setTarget(Target target);
    void requestRestore();

    VersionHistoryModel::Opened m_opened;
    QString m_label;
    QLabel* m_title = nullptr;
    QLabel* m_summary = nullptr;
    QListWidget* m_projects = nullptr;
    QListView* m_outline = nullptr;
    VersionOutlineModel* m_outlineModel = nullptr;
    QListWidget* m_notes = nullptr;
    QPushButton* m_restore = nullptr;
    QPushButton* m_workspace = nullptr;
    Target m_target = Target::Project;
};

} // namespace quillbox
