#include "ui/theme.h"

#include "ui/cached_paint.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QSettings>
#include <QtGlobal>

#include <functional>

namespace quillbox {

// Replaces the alpha whatever it was, while faded() below scales it: body text at 0.87 faded by
// 0.38 ends near 0.33.
QColor withAlpha(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

QColor faded(QColor color, double factor) {
    color.setAlphaF(static_cast<float>(color.alphaF() * factor));
    return color;
}

// Neither this nor darkTheme() sets primary, so both keep the value a new Theme starts with.
Theme Theme::light() {
    Theme t;
    t.dark = false;
    t.window = QColor(0xFFF4F2FA);
    t.surface = QColor(0xFFFFFFFF);
    t.divider = withAlpha(Qt::black, 0.12);
    t.bodyText = withAlpha(Qt::black, 0.87);
    t.smallText = withAlpha(Qt::black, 0.54);
    t.mediumText = withAlpha(Qt::black, 0.87);
    t.headerStart = QColor(0xFFEDE6FF);
    t.headerEnd = QColor(0xFFDDF8FC);
    t.warning = QColor(0xFFC62828);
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
    t.headerStart = QColor(0xFF1F1538);
    t.headerEnd = QColor(0xFF0A2630);
    t.warning = QColor(0xFFFF8A80);
    return t;
}

bool Theme::systemPrefersDark() {
    // Qt 6.4 has no colour-scheme query. It is answered once, before the program installs
    // palettes of its own (which would hide the desktop's).
    static const bool dark = [] {
#ifdef Q_OS_WIN
        const QSettings personalize(
            QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\"
                           "Themes\\Personalize"),
            QSettings::NativeFormat);
        const QVariant appsUseLight = personalize.value(QStringLiteral("AppsUseLightTheme"));
        // A missing registry value is no answer, so the checks below decide; a stored 0 means
        // dark.
        if (appsUseLight.isValid()) {
            return appsUseLight.toInt() == 0;
        }
#endif
        // GTK desktops name their dark variants "<theme>:dark" or "<theme>-dark".
        const QByteArray gtkTheme = qgetenv("GTK_THEME").toLower();
        if (gtkTheme.contains("dark")) {
            return true;
        }
        // The last resort judges the window colour: lightness runs from 0 to 255, so the lower
        // half counts as dark.
        return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    }();
    return dark;
}

Theme Theme::forMode(ThemeMode mode) {
    switch (mode) {
    case ThemeMode::Light:
        return light();
    case ThemeMode::Dark:
        return darkTheme();
    case ThemeMode::System:
        break;
    }
    return systemPrefersDark() ? darkTheme() : light();
}

// setColor() without a group writes the active, inactive and disabled groups alike, so the
// Disabled entries must come after the general ones or they would be overwritten.
QPalette Theme::palette() const {
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, bodyText);
    p.setColor(QPalette::Base, surface);
    p.setColor(QPalette::AlternateBase, surface);
    p.setColor(QPalette::Text, bodyText);
    p.setColor(QPalette::Button, surface);
    p.setColor(QPalette::ButtonText, bodyText);
    p.setColor(QPalette::BrightText, dark ? QColor(Qt::white) : QColor(Qt::black));
    p.setColor(QPalette::Highlight, primary);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, dark ? QColor(0xFF2C2B36) : QColor(0xFF3A3940));
    p.setColor(QPalette::ToolTipText, Qt::white);
    p.setColor(QPalette::PlaceholderText, smallText);
    p.setColor(QPalette::Link, primary);
    p.setColor(QPalette::Light, dark ? surface.lighter(140) : QColor(Qt::white));
    p.setColor(QPalette::Midlight, dark ? surface.lighter(120) : QColor(0xFFEDEDF2));
    p.setColor(QPalette::Mid, dark ? QColor(0xFF3A3946) : QColor(0xFFC8C7D0));
    p.setColor(QPalette::Dark, dark ? QColor(0xFF0E0E13) : QColor(0xFF9E9DA6));
    p.setColor(QPalette::Shadow, Qt::black);
    // Disabled controls keep their colours at a lower strength.
    p.setColor(QPalette::Disabled, QPalette::WindowText, faded(bodyText, 0.38));
    p.setColor(QPalette::Disabled, QPalette::Text, faded(bodyText, 0.38));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, faded(bodyText, 0.38));
    return p;
}

// The selection colour is written as #AARRGGBB to keep its 0.45 alpha. The tooltip fill is taken
// from palette(), so changing ToolTipBase there changes both.
QString Theme::styleSheet() const {
    // Text fields are dense and flat in both themes: no frame, no fill of their own, so they
    // sit on whatever row or card draws them.
    // Tooltips: the platform's own palette for them ignores the program's theme.
    return QStringLiteral("QLineEdit { border: none; background: transparent; padding: 0px; "
                          "margin: 0px; selection-background-color: %1; }\n"
                          "QToolTip { color: #ffffff; background-color: %2; border: none; "
                          "padding: 4px 8px; }")
        .arg(withAlpha(primary, 0.45).name(QColor::HexArgb),
             palette().color(QPalette::ToolTipBase).name(QColor::HexRgb));
}

namespace {
Theme& currentTheme() {
    // Created on first use, so current() works at any time; until setCurrent() is called the dark
    // theme applies.
    static Theme theme = Theme::darkTheme();
    return theme;
}
} // namespace

const Theme& Theme::current() {
    return currentTheme();
}

void Theme::setCurrent(const Theme& theme) {
    // Assigned before the signal, since listeners read Theme::current() in their slots. The object
    // stays the same, so a reference obtained from current() earlier shows the new colours.
    currentTheme() = theme;
    emit ThemeNotifier::instance().changed();
}

void Theme::install(const Theme& theme) {
    QApplication::setPalette(theme.palette());
    qApp->setStyleSheet(theme.styleSheet());
    setCurrent(theme);
}

ThemeNotifier& ThemeNotifier::instance() {
    static ThemeNotifier notifier;
    return notifier;
}

namespace {

QString pageBackgroundKey(const Theme& theme) {
    return QStringLiteral("pagebackground:%1:%2")
        .arg(theme.headerStart.rgba())
        .arg(theme.headerEnd.rgba());
}

// Holds its colours, so that it can also be drawn on another thread.
std::function<void(QPainter&, const QRect&)> pageGradient(const Theme& theme) {
    return [start = theme.headerStart, end = theme.headerEnd](QPainter& p, const QRect& area) {
        QLinearGradient gradient(area.topLeft(), area.bottomRight());
        gradient.setColorAt(0, start);
        gradient.setColorAt(1, end);
        p.fillRect(area, gradient);
    };
}

} // namespace

void paintPageBackground(QPainter& painter, const QRect& rect) {
    // A gradient over the whole window costs tens of instructions a pixel; the window's first
    // frame, the main screen's and every repaint of what lies on it copy it instead.
    const Theme& theme = Theme::current();
    paintCached(painter, rect, pageBackgroundKey(theme), pageGradient(theme));
}

void preparePageBackground(const QSize& size, qreal ratio) {
    const Theme& theme = Theme::current();
    prepareCached(size, ratio, pageBackgroundKey(theme), pageGradient(theme));
}

} // namespace quillbox
