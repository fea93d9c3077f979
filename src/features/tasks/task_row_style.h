#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QRect>

#include <cstdint>
#include <memory>

class QPainter;

namespace quillbox {

struct Theme;

// Where the parts of one outline row lie, in the coordinates of the row's rectangle.
struct TaskRowGeometry {
    QRect row;      // the whole row, bottom border line included
    QRect checkBox; // the check box's click target
    QRect text;     // the single-line text field
};

// Look and metrics of an outline row. Painted rows and the live editor both take their fonts,
// colours and positions from here, so that moving the editor from row to row never shifts a
// pixel.
struct TaskRowStyle {
    static constexpr int kMarginX = 16;
    static constexpr int kMarginY = 8;
    static constexpr int kIndentStep = 24;
    static constexpr int kBorder = 1;
    static constexpr int kCheckBoxTarget = 32; // compact, shrunken click target
    static constexpr int kCheckBoxBox = 18;
    static constexpr int kTextInsetY = 6;
    static constexpr double kFontPointSize = 13.0;
    static constexpr double kLineHeight = 1.15;
    // QLineEdit keeps this much room on either side of its text; the editor is widened by it
    // so that its text starts exactly where a painted row's text does.
    static constexpr int kLineEditMargin = 2;
    // Rows shown only as the ancestors of search matches, painted or in the editor.
    static constexpr double kDimmedOpacity = 0.45;

    QFont font; // open, not a parent
    int fieldHeight = 0;
    int rowHeight = 0;

    QColor openText;
    QColor doneText;
    QColor divider;
    QColor hoverTint;
    QColor selectedFill; // rows of a row selection, and the rows being dragged
    QColor selectedEdge; // their left edge, and the drop indicator
    QColor checkFill;
    QColor checkMark;
    QColor checkBorder;

    static TaskRowStyle fromTheme(const Theme& theme);

    QFont fontFor(bool isParent, bool completed) const;
    QColor textColorFor(bool completed) const;
    TaskRowGeometry geometry(const QRect& row, std::int64_t indentLevel) const;

    void paintCheckBox(QPainter& painter, const QRect& target, bool checked) const;
    // Draws the title the way the editor (a frameless QLineEdit) draws it in `field`.
    void paintText(QPainter& painter, const QRect& field, const QString& text, bool isParent,
                   bool completed) const;

private:
    struct LaidTitle;
    // What the titles painted last were shaped into, by title and font (weight, strike-out):
    // a row painted again (the row an Enter leaves, a row scrolled back) is not shaped again.
    // Kept for the font and the device they were shaped for; a new style starts without.
    struct TitleCache {
        QHash<QString, std::shared_ptr<const LaidTitle>> laid;
        QFont font;
        int dpi = 0;
        qreal ratio = 0;
    };
    std::shared_ptr<const LaidTitle> laidTitle(const QString& text, const QFont& font,
                                               const QPaintDevice* device) const;

    // The two check boxes as drawn last (unchecked, checked); a new style starts without.
    mutable QPixmap m_checkBoxes[2];
    mutable TitleCache m_titles;
};

} // namespace quillbox
