#pragma once

#include <QPointer>
#include <QWidget>

namespace quillbox {

class Sidebar;

// An invisible strip over the 1-px line beside the sidebar that widens or narrows the
// sidebar when dragged. It lies over the line rather than in the layout, so the line keeps
// its width while the strip stays easy to hit.
class SidebarGrip : public QWidget {
    Q_OBJECT
public:
    // How far the strip reaches to either side of the line.
    static constexpr int kReach = 3;
    // What the content beside the sidebar keeps: its room at the window's smallest width
    // with the sidebar at its default. A wider sidebar gives way when the window narrows.
    static constexpr int kContentRoom = 960 - 260;

    // `line` and `sidebar` share the grip's parent.
    SidebarGrip(QWidget* line, Sidebar* sidebar, QWidget* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void follow();

    QPointer<QWidget> m_line;
    QPointer<Sidebar> m_sidebar;
    int m_pressX = 0;
    int m_pressWidth = -1; // -1: no drag
};

} // namespace quillbox
