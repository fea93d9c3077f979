#pragma once

#include "ui/uniform_list_view.h"

#include <QFont>
#include <QHash>
#include <QRect>
#include <QString>

namespace quillbox {

// The sidebar's project list: one painted row per project of a ProjectListModel, built only
// for the rows in view. Each row carries two buttons (rename, delete) that are painted by
// the delegate and hit-tested here; a click elsewhere on a row asks to select it. The view
// keeps no selection of its own: the model's Selected role says which row is marked.
//
// Reached from the keyboard (F6), its current row is a cursor of its own, drawn with a ring:
// ↑/↓ move it, Enter opens that project, F2 asks to rename it, Delete to delete it.
class ProjectListView : public UniformListView {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 44;

    enum class Part { None, Row, RenameButton, DeleteButton };

    // Where a row's elements sit (in viewport coordinates) and the texts it shows, as the
    // delegate paints them.
    struct RowLayout {
        QRect card;
        QRect icon;
        QRect name;
        QRect figure;             // empty when the project has no tasks
        bool figureBelow = false; // under the name, when both do not fit on one line
        QRect renameButton;
        QRect deleteButton;
        QString fullName;
        QString shownName;  // elided to fit on one line
        QString figureText; // "done/total", or empty
        bool selected = false;
    };

    explicit ProjectListView(QWidget* parent = nullptr);

    // Layout of the row at `row` as currently shown; a default value for a row out of range.
    RowLayout rowLayout(int row) const;
    // Layout of a row painted into `rect` (the delegate's entry point).
    RowLayout rowLayout(const QModelIndex& index, const QRect& rect) const;

    Part partAt(const QPoint& pos, int* row = nullptr) const;
    // The button under the mouse, for hover feedback.
    Part hoveredPart(int row) const { return row == m_hoverRow ? m_hoverPart : Part::None; }

signals:
    void selectRequested(int row);
    void renameRequested(int row);
    void deleteRequested(int row);
    // Enter on a row: after selectRequested(row), the keyboard should go to its outline.
    void openRequested(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

private:
    void setHover(int row, Part part);
    void updateRow(int row);
    // Measuring a text shapes it, and a row's figure changes at every new task: the widths
    // and elided names of the rows are kept, for the font and screen they were measured with.
    int measuredWidth(const QFont& font, bool selectedName, bool figure, const QString& text) const;
    QString measuredElided(const QFont& font, bool selected, const QString& name, int width) const;
    void forgetMeasuresOnChange() const;

    mutable QHash<QString, int> m_widths;
    mutable QHash<QString, QString> m_elided;
    mutable QFont m_measuredFont;
    mutable int m_measuredDpi = 0;

    int m_pressRow = -1;
    Part m_pressPart = Part::None;
    int m_hoverRow = -1;
    Part m_hoverPart = Part::None;
};

} // namespace quillbox
