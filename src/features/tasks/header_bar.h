#pragma once

#include <QWidget>

class QLabel;
class QMenu;
class QToolButton;

namespace quillbox {

class IconButton;
class NoticeButton;
class WorkspaceController;

// The bar across the top of the main screen: the centred title with the application icon,
// the undo and redo buttons, the workspace menu and the theme, focus-mode and save buttons, and a
// notice while the last save failed. Transparent: the page's background shows through. Shown in
// every state, loading included.
class HeaderBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 56;
    // Added below while the notice about an unreadable file shows.
    static constexpr int kNoticeHeight = 30;

    HeaderBar(WorkspaceController& controller, QWidget* parent = nullptr);

    // Starts reading and scaling the program's icon for a header at `ratio` on another
    // thread, for one about to be built.
    static void prepareAppIcon(qreal ratio);

    // Follows the controller's flags and the theme in force.
    void refresh();

    IconButton* undoButton() const { return m_undoButton; }
    IconButton* redoButton() const { return m_redoButton; }
    IconButton* workspaceButton() const { return m_workspaceButton; }
    QMenu* workspaceMenu() const { return m_workspaceMenu; }
    IconButton* themeButton() const { return m_themeButton; }
    IconButton* focusButton() const { return m_focusButton; }
    IconButton* saveButton() const { return m_saveButton; }
    QWidget* saveWarning() const { return m_saveWarning; }
    // The notice about other writers (see FileSession::fileNotice); a click dismisses it.
    NoticeButton* fileNotice() const { return m_fileNotice; }
    // The notice that the workspace file could not be read (its tooltip tells why), with
    // "Abrir outro..." beside it.
    QWidget* unreadableNotice() const { return m_unreadable; }
    QLabel* unreadableText() const { return m_unreadableText; }
    QToolButton* openOtherButton() const { return m_openOther; }

signals:
    // The theme button was pressed; the application root owns the theme.
    void themeToggleRequested();
    // "Histórico" in the workspace menu.
    void historyRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The parts, built in this order by the constructor.
    QWidget* buildTitle();
    void buildNotices();
    void buildHistoryButtons();
    void buildWorkspaceMenu();
    void buildViewButtons();
    void layOut(QWidget* title);

    void applyTheme();
    void runMenuEntry(const QString& value);

    WorkspaceController& m_controller;
    QLabel* m_appIcon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    IconButton* m_undoButton = nullptr;
    IconButton* m_redoButton = nullptr;
    IconButton* m_workspaceButton = nullptr;
    QMenu* m_workspaceMenu = nullptr;
    QAction* m_openAction = nullptr;
    QAction* m_newAction = nullptr;
    QAction* m_importAction = nullptr;
    QAction* m_exportAction = nullptr;
    QAction* m_historyAction = nullptr;
    IconButton* m_themeButton = nullptr;
    IconButton* m_focusButton = nullptr;
    IconButton* m_saveButton = nullptr;
    QWidget* m_saveWarning = nullptr;
    QLabel* m_saveWarningIcon = nullptr;
    QLabel* m_saveWarningText = nullptr;
    NoticeButton* m_fileNotice = nullptr;
    QWidget* m_unreadable = nullptr;
    QLabel* m_unreadableText = nullptr;
    QToolButton* m_openOther = nullptr;
};

} // namespace quillbox
