/*
 * Styles both scroll bars of an area through a style sheet built from the current theme, at once
 * and again on each ThemeNotifier::changed.
 */
#include "ui/scroll_bar_style.h"

#include "ui/theme.h"
#include "ui/widget_style.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

namespace quillbox {

namespace {

// The style sheet's 2 px margins come off both sides, leaving a 4 px handle; its radius, (8 - 4) /
// 2 = 2, rounds the ends fully.
constexpr int kThickness = 8;

void style(QScrollBar* bar) {
    const Theme& theme = Theme::current();
    const QColor handle = withAlpha(theme.bodyText, theme.dark ? 0.28 : 0.30);
    const QColor hover = withAlpha(theme.bodyText, theme.dark ? 0.45 : 0.48);
    bar->setStyleSheet(
        QStringLiteral(
            "QScrollBar:vertical { background: transparent; width: %1px; margin: 2px; }"
            "QScrollBar:horizontal { background: transparent; height: %1px; margin: 2px; }"
            "QScrollBar::handle { background: %2; border-radius: %3px; }"
            "QScrollBar::handle:vertical { min-height: 24px; }"
            "QScrollBar::handle:horizontal { min-width: 24px; }"
            "QScrollBar::handle:hover { background: %4; }"
            "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
            "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
            .arg(kThickness)
            .arg(cssColor(handle))
            .arg((kThickness - 4) / 2)
            .arg(cssColor(hover)));
}

} // namespace

void applyThinScrollBars(QAbstractScrollArea* area) {
    const auto apply = [area] {
        style(area->verticalScrollBar());
        style(area->horizontalScrollBar());
    };
    apply();
    // With the area as context the connection ends when the area is destroyed, so the captured
    // pointer is not used afterwards. Each call adds a connection, so call this once per area.
    QObject::connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, area, apply);
}

} // namespace quillbox
