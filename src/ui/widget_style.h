#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QRectF>
#include <QString>

#include <initializer_list>

class QPainter;

class QWidget;

namespace quillbox {

// Gives the widget's text this colour in each of `roles`: labels draw their text in
// WindowText, buttons in ButtonText.
void setTextColor(QWidget* widget, const QColor& color,
                  std::initializer_list<QPalette::ColorRole> roles = {QPalette::WindowText});

// The widget's own font at this pixel size (and weight, where given).
void setPixelFont(QWidget* widget, int pixelSize);
void setPixelFont(QWidget* widget, int pixelSize, QFont::Weight weight);

// The colour as a style sheet value, "rgba(r,g,b,a)" with alpha from 0 to 255.
QString cssColor(const QColor& color);

// A user's text (a name, a title, a file name) made ready to be the text of a button, check
// box, radio button, action or menu, which would take a single '&' as the mark of a shortcut
// key and not show it: every '&' doubled.
QString escapeMnemonics(const QString& text);

// `base` at this point size and weight.
QFont sizedFont(const QFont& base, qreal points, QFont::Weight weight = QFont::Normal);

// The theme's surface as a rounded card filling `box`, with a 1-px edge in `edge` (the card
// dialogs, the command palette and the history sit on).
void paintCard(QPainter& painter, const QRectF& box, qreal radius, const QColor& edge);

} // namespace quillbox
