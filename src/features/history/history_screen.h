#pragma once

#include "features/history/version_view.h"
#include "workspace/kept_versions.h"
#include "workspace/version_history_model.h"
#include "workspace/version_restore.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;

namespace quillbox {

class RestoreQuestions;
class WorkspaceController;

// "Histórico": the kept versions of the workspace, newest first, each with what changed since
// the one before; Enter opens one read-only (VersionView), from where its records, or the
// whole workspace, can be brought back, each as one step of the history. Escape goes back
// from a version to the list, and from the list out of the screen. Laid over its parent.
class HistoryScreen : public QWidget {
    Q_OBJECT
public:
    // Asks `questions` when a record to bring back clashes; none asks with dialogs.
    HistoryScreen(WorkspaceController& controller, std::unique_ptr<KeptVersions> versions,
                  QWidget* parent, RestoreQuestions* questions = nullptr);
    ~HistoryScreen() override;

    // Lists the versions (they come in a moment) with the keyboard in the list.
    void open();

    VersionHistoryModel* model() { return &m_model; }
    QListView* versionList() const { return m_list; }
    VersionView* versionView() const { return m_view; }
    QLabel* status() const { return m_status; }
    // The room the kept versions take on disk and how much they may take, once known.
    QLabel* storeUse() const { return m_use; }
    bool showsVersion() const;

signals:
    // The screen is gone; the keyboard goes back to the main screen.
    void closed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The parts of the screen, made by the constructor.
    void buildHeading();
    void buildPages();
    void buildStatus();
    void layOut();
    void connectParts();

    void openVersion(int row);
    void backToList();
    void close();
    void bringBack(VersionView::Target target, const std::string& id);
    void bringBackWorkspace();
    void tell(const RestoreOutcome& outcome);
    void showUse(const KeptVersionsUse& use);
    void place();
    // The keyboard stays in the screen while it is open: an undone step that asks for it
    // elsewhere in the window gives it back here.
    void onFocusChanged(QWidget* old, QWidget* now);

    WorkspaceController& m_controller;
    std::unique_ptr<RestoreQuestions> m_dialogs; // when none were given
    RestoreQuestions& m_questions;
    std::unique_ptr<KeptVersions> m_versions;
    VersionHistoryModel m_model;
    QLabel* m_heading = nullptr;
    QLabel* m_empty = nullptr;
    QLabel* m_use = nullptr; // the room the kept versions take, and their limit
    QStackedWidget* m_pages = nullptr;
    QListView* m_list = nullptr;
    VersionView* m_view = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_close = nullptr;
    int m_openRow = -1;
    QPointer<QWidget> m_lastFocus; // the last widget of the screen that had the keyboard
    // What the last step brought back, to show once the screen closes.
    RestoreOutcome m_lastDone;
};

} // namespace quillbox
