#pragma once

#include "ui/command_palette.h"
#include "workspace/workspace_controller.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QHBoxLayout;
class QVBoxLayout;
class QLineEdit;
class QStackedWidget;

namespace quillbox {

class CommandPalette;
class ElidedLabel;
class HeaderBar;
class HistoryScreen;
class IconButton;
class OutlineView;
class ProjectSearchPanel;
class StatChip;
class Sidebar;
struct Theme;

// The main screen: header bar, sidebar, content card with the outline and the notes panel.
// It holds no data of its own: every part is redrawn from the state of the workspace's
// controller, and every control calls one of its commands.
class TaskListPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCardMarginY = 16;
    static constexpr int kCardMarginX = 18;
    static constexpr int kFocusCardMarginX = 64;

    // The controller must outlive the page: its widgets read it until they are gone.
    explicit TaskListPage(WorkspaceController& controller, QWidget* parent = nullptr);

    // Starts drawing, on other threads, the pictures the screen shows from its start (the
    // program's icon, the sidebar's icons) in `theme` at `ratio`, for one about to be built.
    static void prepareFirstLook(const Theme& theme, qreal ratio);

    WorkspaceController& controller() const { return m_controller; }

    // The parts of the screen. Those of the content exist once loading has finished; the
    // notes panel only while it is shown.
    HeaderBar* headerBar() const { return m_header; }
    QWidget* loadingIndicator() const { return m_spinner; }
    Sidebar* sidebar() const { return m_sidebar; }
    QWidget* contentCard() const { return m_card; }
    OutlineView* outline() const { return m_outline; }
    QWidget* noteCanvas() const { return m_noteCanvas; }
    // The card header's search field over the outline (hidden until opened).
    QLineEdit* searchField() const { return m_searchField; }
    ProjectSearchPanel* projectSearch() const { return m_projectSearch; }
    QLabel* breadcrumb() const { return m_breadcrumb; }
    IconButton* hideCompletedButton() const { return m_hideDoneButton; }

    // Every command of the screen, in the order the command palette lists them; the
    // screen-wide keys are bound from this list too, and the README's table tells it.
    std::vector<PaletteCommand> commands();
    CommandPalette* commandPalette() const { return m_palette; }
    // Ctrl+Shift+P.
    void openCommandPalette();
    // Ctrl+H: "Histórico", over the screen, once the workspace is loaded.
    void openHistory();
    // The history screen while it is open.
    HistoryScreen* historyScreen() const { return m_history; }

    // F6 / Shift+F6: the keyboard goes to the next (+1) or previous (-1) region of the
    // screen: project list, outline, notes panel (when shown), header buttons.
    void cycleRegion(int step);

    // The sidebar's width, also before the content exists; 0 stands for its default.
    void setSidebarWidth(int width);
    int sidebarWidth() const { return m_sidebarWidth; }

signals:
    // The user dragged the sidebar's edge.
    void sidebarWidthChanged(int width);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Files dropped anywhere on the screen: a workspace opens (after a save, as "Abrir
    // workspace..." does), files of other outliners are imported.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void installShortcuts();
    // The screen's keys, but undo and redo, are off while the history lies over it.
    void setScreenKeysEnabled(bool enabled);
    std::vector<QWidget*> regions() const;
    void enterRegion(QWidget* region);
    // After Enter in the project list: the keyboard goes to the outline shown.
    void focusOutlineNow();
    // The content beside the loading screen, built once the first load is done, part by part
    // in the order they sit on screen (which is also the order of the focus chain).
    void buildContent();
    void buildSidebar(QHBoxLayout* row);
    QVBoxLayout* buildCard(QHBoxLayout* row);
    void buildCardHeader(QVBoxLayout* cardLayout);
    void buildHeaderTexts(QHBoxLayout* headerRow);
    void buildHeaderButtons(QHBoxLayout* headerRow);
    void buildProjectSearch(QVBoxLayout* cardLayout);
    void buildStatsStrip(QVBoxLayout* cardLayout);
    void buildCardBody(QVBoxLayout* cardLayout);
    void onLoadingChanged();
    void refresh();
    void refreshCardHeader();
    void refreshFigures();
    // The figures again once the frame now due is on screen: after a key the row typed in
    // comes first, the figures in the frame after it. Several calls before then are one.
    void refreshFiguresAfterFrame();
    void syncViewMode();
    void syncNotesPanel();
    void applyTheme();
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Puts the keyboard on the selected outline's first task once this change has settled.
    void focusOutlineSoon();
    void selectProjectBy(int step);
    void openSearch();
    void clearSearch();
    void syncOutlineViewState();

    WorkspaceController& m_controller;

    HeaderBar* m_header = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_spinner = nullptr;
    // Built when loading has finished.
    QWidget* m_content = nullptr;
    Sidebar* m_sidebar = nullptr;
    QWidget* m_divider = nullptr;
    int m_sidebarWidth = 0;
    QWidget* m_cardArea = nullptr;
    QWidget* m_card = nullptr;
    QWidget* m_cardHeader = nullptr;
    ElidedLabel* m_projectName = nullptr;
    ElidedLabel* m_progressLine = nullptr;
    IconButton* m_notesButton = nullptr;
    IconButton* m_addTaskButton = nullptr;
    IconButton* m_hideDoneButton = nullptr;
    QLineEdit* m_searchField = nullptr;
    QLabel* m_breadcrumb = nullptr;
    ProjectSearchPanel* m_projectSearch = nullptr;
    QWidget* m_statsStrip = nullptr;
    StatChip* m_totalChip = nullptr;
    StatChip* m_doneChip = nullptr;
    StatChip* m_pendingChip = nullptr;
    StatChip* m_percentChip = nullptr;
    QWidget* m_cardBody = nullptr;
    OutlineView* m_outline = nullptr;
    QPointer<QWidget> m_notesPanel;
    QPointer<QHBoxLayout> m_notesRow;
    QPointer<QWidget> m_noteCanvas;
    CommandPalette* m_palette = nullptr;
    HistoryScreen* m_history = nullptr; // a child while open
    bool m_focusPlaced = false;
    bool m_figuresDue = false; // refreshFiguresAfterFrame() is waiting for its turn
    // The project whose outline last got the keyboard on being shown.
    std::string m_focusedProjectId;
};

} // namespace quillbox
