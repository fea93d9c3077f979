#pragma once

#include "ui/backdrop.h"

#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <vector>

class QToolButton;

class QVBoxLayout;

namespace quillbox {

class ElidedLabel;
class ProjectListView;
struct Theme;
class WorkspaceController;

// The column at the left of the main screen: the workspace name with its two header
// buttons, the projects with their progress figures and per-row rename and delete buttons,
// the keyboard hints and two web links. It keeps no data of its own: it shows the
// controller's state and every action ends in one of the controller's commands.
class Sidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 260; // the default
    static constexpr int kMinWidth = 200;
    static constexpr int kMaxWidth = 480;

    explicit Sidebar(WorkspaceController& controller, QWidget* parent = nullptr);

    // Starts drawing the icons that a sidebar shows from its start on other threads, in
    // `theme` at `ratio`, for one about to be built.
    static void prepareIcons(const Theme& theme, qreal ratio);

    // The width the user chose, held within kMinWidth..kMaxWidth. The sidebar takes it
    // as far as the limit below allows.
    void setPreferredWidth(int width);
    int preferredWidth() const { return m_preferredWidth; }
    // At most this wide, however wide it is preferred (never below kMinWidth).
    void setWidthLimit(int limit);

    ProjectListView* projectList() const { return m_list; }
    // What lies beneath the sidebar, painted by it: a changed project row or figure then
    // repaints the sidebar alone, not the screen beneath it.
    void setBackdrop(Backdrop::Paint paint) { m_backdrop.set(*this, std::move(paint)); }

signals:
    // The preferred width changed.
    void widthChanged(int width);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The parts, built by the constructor.
    QWidget* buildHeader();
    QWidget* buildFooter();
    void addHints(QWidget* footer, QVBoxLayout* footerColumn);
    void addLinks(QWidget* footer, QVBoxLayout* footerColumn);

    void refreshWorkspaceName();
    void refreshProjects();
    void applyTheme();
    // Runs now with the theme in force and again whenever the theme changes.
    void onTheme(std::function<void(const Theme&)> apply);

    void applyWidth();

    int m_preferredWidth = kWidth;
    int m_widthLimit = kMaxWidth;
    WorkspaceController& m_controller;
    ProjectListView* m_list = nullptr;
    ElidedLabel* m_workspaceName = nullptr;
    QToolButton* m_renameWorkspace = nullptr;
    QToolButton* m_addProject = nullptr;
    std::vector<std::function<void(const Theme&)>> m_themeHooks;
    Backdrop m_backdrop;
};

// Asks the system to open https://<host> (an address that already names http or https is
// taken as it is), and once more if that first request reports failure. Nothing is shown
// either way; an address that is not a web address with a host is not opened. `opener`
// stands in for QDesktopServices::openUrl.
void openAbout(const QString& host, const std::function<bool(const QUrl&)>& opener = {});

} // namespace quillbox
