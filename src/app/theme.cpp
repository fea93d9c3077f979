/*
 * Builds the light and dark colour sets, picks one for a mode, turns a set into a QPalette and
 * keeps the one in use. The set in use lives in a single static object that current() reads and
 * setCurrent() overwrites, after which ThemeNotifier tells the listeners. Neither factory assigns
 * `primary`, so both sets share the value a new Theme starts with.
 */
#include "app/theme.h"

#include <QApplication>
#include <QGuiApplication>
#include <QStyleHints>

namespace quillbox {

QColor withAlpha(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

Theme Theme::light() {
    Theme t;
    t.dark = false;
    // QColor ignores the top byte of such a number and is opaque; a translucent colour has to come
    // from withAlpha().
    t.window = QColor(0xFFF4F2FA);
    t.surface = QColor(0xFFFFFFFF);
    t.divider = withAlpha(Qt::black, 0.12);
    t.bodyText = withAlpha(Qt::black, 0.87);
    t.smallText = withAlpha(Qt::black, 0.60);
    t.mediumText = withAlpha(Qt::black, 0.87);
    t.headerStart = QColor(0xFFEDE7FF);
    t.headerEnd = QColor(0xFFE0FAFF);
    return t;
}

Theme Theme::darkTheme() {
    Theme t;
    t.dark = true;
    t.window = QColor(0xFF121218);
    t.surface = QColor(0xFF1C1B24);
    t.divider = withAlpha(Qt::white, 0.12);
    t.bodyText = QColor(Qt::white);
    t.smallText = withAlpha(Qt::white, 0.70);
    t.mediumText = QColor(Qt::white);
    t.headerStart = QColor(0xFF1E1538);
    t.headerEnd = QColor(0xFF0B2A33);
    return t;
}

// Lightness runs from 0 to 255, so a window colour of 40 counts as dark and one of 128 as light.
bool Theme::systemPrefersDark() {
    // Qt 6.4 has no colour-scheme query; the desktop's own palette tells. It is taken once,
    // before the program installs palettes of its own.
    static const bool dark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    return dark;
}

Theme Theme::forMode(ThemeMode mode) {
    switch (mode) {
    case ThemeMode::Light:
        return light();
    case ThemeMode::Dark:
        return darkTheme();
    case ThemeMode::System:
        // Leaves the switch for the return below, which also covers a value outside the
        // enumerators.
        break;
    }
    return systemPrefersDark() ? darkTheme() : light();
}

QPalette Theme::palette() const {
    QPalette p;
    // Without a colour group, setColor() fills the active, inactive and disabled groups alike.
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, bodyText);
    p.setColor(QPalette::Base, surface);
    p.setColor(QPalette::AlternateBase, surface);
    p.setColor(QPalette::Text, bodyText);
    p.setColor(QPalette::Button, surface);
    p.setColor(QPalette::ButtonText, bodyText);
    p.setColor(QPalette::Highlight, primary);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, surface);
    p.setColor(QPalette::ToolTipText, bodyText);
    p.setColor(QPalette::PlaceholderText, smallText);
    p.setColor(QPalette::Link, primary);
    return p;
}

namespace {
Theme& currentTheme() {
    static Theme theme = Theme::darkTheme();
    return theme;
}
} // namespace

const Theme& Theme::current() {
    return currentTheme();
}

void Theme::setCurrent(const Theme& theme) {
    // Stored before the signal goes out, so a slot that calls current() sees the new colours.
    currentTheme() = theme;
    emit ThemeNotifier::instance().changed();
}

ThemeNotifier& ThemeNotifier::instance() {
    static ThemeNotifier notifier;
    return notifier;
}

} // namespace quillbox
