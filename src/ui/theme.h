#pragma once

#include "core/records/theme_mode.h"

#include <QColor>
#include <QSize>
#include <QObject>
#include <QPalette>
#include <QString>

class QPainter;
class QRect;

namespace quillbox {

// Colours of the theme in force. Both themes share the accent pair; the screens refer to
// the other colours by role.
struct Theme {
    bool dark = true;
    QColor primary{0xFF7C4DFF};   // primary accent
    QColor secondary{0xFF00E5FF}; // secondary accent
    QColor window;                // window background
    QColor surface;               // panels such as the content card
    QColor divider;               // 12 % black / white
    QColor bodyText;              // 87 % black / white
    QColor smallText;             // small body text
    QColor mediumText;            // medium body text
    QColor headerStart;           // diagonal header/background gradient
    QColor headerEnd;
    QColor warning; // the header's save-failure notice

    // The light or dark theme; System follows the desktop's colour scheme.
    static Theme forMode(ThemeMode mode);
    static Theme light();
    static Theme darkTheme();
    // Whether the desktop currently prefers a dark scheme.
    static bool systemPrefersDark();

    QPalette palette() const;
    // Application-wide style rules for what a palette cannot say (flat, dense text fields).
    QString styleSheet() const;

    // The theme in force for the whole program, and a notifier for its changes.
    static const Theme& current();
    static void setCurrent(const Theme& theme);
    // The theme for the whole application: its palette and style sheet, then current().
    static void install(const Theme& theme);
};

// Emits changed() whenever Theme::setCurrent() installs another theme.
class ThemeNotifier : public QObject {
    Q_OBJECT
public:
    static ThemeNotifier& instance();
signals:
    void changed();
};

// A colour with the given opacity (0..1).
QColor withAlpha(QColor color, double opacity);
// The colour with its own opacity scaled by `factor` ("small text at 70 %").
QColor faded(QColor color, double factor);
// The screen's diagonal two-colour background over `rect`, in the theme in force.
void paintPageBackground(QPainter& painter, const QRect& rect);
// Starts drawing that background for a window of `size` at `ratio` on another thread, in the
// theme in force, so that the window's first frame finds it drawn.
void preparePageBackground(const QSize& size, qreal ratio);

} // namespace quillbox
