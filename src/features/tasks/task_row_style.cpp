#include "features/tasks/task_row_style.h"

#include "ui/cached_paint.h"
#include "ui/theme.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace quillbox {

namespace {

// Far beyond any width on screen; keeps absurd stored levels from overflowing coordinates.
constexpr std::int64_t kMaxPaintedIndent = 4096;
// Titles kept shaped: a few screens of rows; past it the cache starts again.
constexpr qsizetype kMaxLaidTitles = 512;

} // namespace

TaskRowStyle TaskRowStyle::fromTheme(const Theme& theme) {
    TaskRowStyle style;
    QFont font = QApplication::font();
    // The theme's family first; the others only supply glyphs it lacks. The family as
    // resolved, since a generic name such as "Sans Serif" is no family of its own and the
    // list would pass it over for the next one.
    font.setFamilies({QFontInfo(QApplication::font()).family(), QStringLiteral("JetBrains Mono"),
                      QStringLiteral("Fira Code"), QStringLiteral("SF Mono"),
                      QStringLiteral("Menlo"), QStringLiteral("Monaco"),
                      QStringLiteral("Consolas")});
    font.setPointSizeF(kFontPointSize);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font.setStrikeOut(false);
    style.font = font;

    const int pixelSize = QFontInfo(font).pixelSize();
    const int lineHeight = static_cast<int>(std::lround(kLineHeight * pixelSize));
    style.fieldHeight = kTextInsetY + lineHeight + kTextInsetY;
    style.rowHeight = 2 * kMarginY + std::max(kCheckBoxTarget, style.fieldHeight) + kBorder;

    style.openText = theme.mediumText;
    style.doneText = withAlpha(theme.smallText, 0.45);
    style.divider = theme.divider;
    style.hoverTint = withAlpha(theme.bodyText, 0.05);
    // The theme's selection colour, light enough that the row's own text colours stay legible
    // over it in either theme.
    const QColor highlight = theme.palette().color(QPalette::Highlight);
    style.selectedFill = withAlpha(highlight, theme.dark ? 0.30 : 0.16);
    style.selectedEdge = highlight;
    style.checkFill = theme.primary;
    style.checkMark = Qt::white;
    style.checkBorder = theme.smallText;
    return style;
}

QFont TaskRowStyle::fontFor(bool isParent, bool completed) const {
    QFont f = font;
    f.setWeight(isParent ? QFont::Bold : QFont::Normal);
    f.setStrikeOut(completed);
    return f;
}

QColor TaskRowStyle::textColorFor(bool completed) const {
    return completed ? doneText : openText;
}

TaskRowGeometry TaskRowStyle::geometry(const QRect& row, std::int64_t indentLevel) const {
    TaskRowGeometry g;
    g.row = row;
    const auto indent =
        static_cast<int>(std::clamp<std::int64_t>(indentLevel, 0, kMaxPaintedIndent));
    const int left = row.left() + kMarginX + indent * kIndentStep;
    const int right = row.right() - kMarginX;
    const int top = row.top() + kMarginY;
    const int height = row.height() - 2 * kMarginY - kBorder;

    g.checkBox =
        QRect(left, top + (height - kCheckBoxTarget) / 2, kCheckBoxTarget, kCheckBoxTarget);
    const int textLeft = g.checkBox.right() + 1;
    g.text = QRect(textLeft, top + (height - fieldHeight) / 2, std::max(0, right - textLeft + 1),
                   fieldHeight);
    return g;
}

void TaskRowStyle::paintCheckBox(QPainter& painter, const QRect& target, bool checked) const {
    const QRectF box(target.left() + (target.width() - kCheckBoxBox) / 2.0,
                     target.top() + (target.height() - kCheckBoxBox) / 2.0, kCheckBoxBox,
                     kCheckBoxBox);
    const auto draw = [this, checked](QPainter& p, const QRectF& at) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing, true);
        if (checked) {
            p.setPen(Qt::NoPen);
            p.setBrush(checkFill);
            p.drawRoundedRect(at, 2, 2);
            QPainterPath mark;
            mark.moveTo(at.left() + 4.0, at.top() + 9.0);
            mark.lineTo(at.left() + 7.5, at.top() + 12.5);
            mark.lineTo(at.left() + 14.0, at.top() + 5.5);
            p.setPen(QPen(checkMark, 2.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(mark);
        } else {
            p.setPen(QPen(checkBorder, 2.0));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(at.adjusted(1, 1, -1, -1), 1, 1);
        }
        p.restore();
    };
    // Every row paints one: on the pixel grid (as in every row of the outline) it is drawn
    // once per look and copied.
    if (box.topLeft() != QPointF(box.toRect().topLeft())) {
        draw(painter, box);
        return;
    }
    paintCached(painter, box.toRect(), m_checkBoxes[checked ? 1 : 0],
                [&draw](QPainter& p, const QRect& at) { draw(p, QRectF(at)); });
}

struct TaskRowStyle::LaidTitle {
    LaidTitle(const QString& shown, const QFont& font, const QPaintDevice* device)
        : layout(shown, font, device) {}

    QTextLayout layout;
    int height = 0;      // the taller of the font's height and the text's bounding box
    int ascentShift = 0; // the line's ascent past the font's
};

std::shared_ptr<const TaskRowStyle::LaidTitle>
TaskRowStyle::laidTitle(const QString& text, const QFont& f, const QPaintDevice* device) const {
    const int dpi = device ? device->logicalDpiY() : 0;
    const qreal ratio = device ? device->devicePixelRatioF() : 1.0;
    if (m_titles.dpi != dpi || m_titles.ratio != ratio || m_titles.font != font ||
        m_titles.laid.size() >= kMaxLaidTitles) {
        m_titles.laid.clear();
        m_titles.font = font;
        m_titles.dpi = dpi;
        m_titles.ratio = ratio;
    }
    // The weight and strike-out are all that fontFor() changes.
    const QString key = text + QChar(u'0' + (f.bold() ? 1 : 0) + (f.strikeOut() ? 2 : 0));
    if (const auto found = m_titles.laid.constFind(key); found != m_titles.laid.cend()) {
        return *found;
    }
    const QFontMetrics fm(f, device);
    // QLineEdit shows control characters and separators as spaces.
    QString shown = text;
    for (QChar& c : shown) {
        if ((c.unicode() < 0x20 && c.unicode() != 0x09) || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator || c == QChar::ObjectReplacementCharacter) {
            c = QChar(0x0020);
        }
    }
    auto laid = std::make_shared<LaidTitle>(shown, f, device);
    laid->height = std::max(fm.boundingRect(text).height(), fm.height());
    QTextOption option;
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    laid->layout.setTextOption(option);
    laid->layout.beginLayout();
    QTextLine line = laid->layout.createLine();
    laid->layout.endLayout();
    laid->ascentShift = static_cast<int>(std::lround(line.ascent())) - fm.ascent();
    m_titles.laid.insert(key, laid);
    return laid;
}

void TaskRowStyle::paintText(QPainter& painter, const QRect& field, const QString& text,
                             bool isParent, bool completed) const {
    if (text.isEmpty() || field.width() <= 0) {
        return;
    }
    const std::shared_ptr<const LaidTitle> laid =
        laidTitle(text, fontFor(isParent, completed), painter.device());
    // The same vertical placement as a frameless, vertically centred QLineEdit of this
    // height: centred on the taller of the font's height and the text's bounding box, with
    // the baseline one font ascent below that.
    const int lineTop = field.top() + (field.height() - laid->height + 1) / 2;

    painter.save();
    painter.setClipRect(field.adjusted(-kLineEditMargin, 0, kLineEditMargin, 0), Qt::IntersectClip);
    painter.setPen(textColorFor(completed));
    laid->layout.draw(&painter, QPointF(field.left(), lineTop - laid->ascentShift));
    painter.restore();
}

} // namespace quillbox
