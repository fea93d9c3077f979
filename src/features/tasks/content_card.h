#pragma once

#include <QWidget>

class QPainter;
class QRectF;

namespace quillbox {

// The content card's corner radius.
inline constexpr int kContentCardRadius = 12;

// The content card: the surface colour with a 1-px border and rounded corners. Its children
// sit inside the border (layout margins of 1).
class CardFrame : public QWidget {
public:
    explicit CardFrame(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Holds the card with its margins and, in the light theme, paints its faint shadow. A
// painted shadow, rather than a graphics effect, keeps the card's children drawn directly.
class CardArea : public QWidget {
public:
    explicit CardArea(QWidget* parent = nullptr) : QWidget(parent) {}
    void setCard(QWidget* card) { m_card = card; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_card = nullptr;
};

// The band across the top of the card: both accents, faint, from left to right, with the
// card's rounded top corners and a divider line below.
class CardHeaderBand : public QWidget {
public:
    explicit CardHeaderBand(QWidget* parent = nullptr) : QWidget(parent) {}

    // The band as it is painted over the card's surface, for a widget on it that paints its
    // own ground (`box` is the band's rectangle in the painter's coordinates).
    static void paintBand(QPainter& painter, const QRectF& box);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quillbox
