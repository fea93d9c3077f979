#include "features/notes/color_dot.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace quillbox {

namespace {

constexpr double kPlainRing = 1.0;
constexpr double kMarkedRing = 2.0;
constexpr double kPlainRingOpacity = 0.24;
constexpr double kMarkedRingOpacity = 0.70;

double lerp(double from, double to, double t) {
    return from + (to - from) * t;
}

} // namespace

ColorDot::ColorDot(Argb color, QWidget* parent)
    : QAbstractButton(parent), m_color(color), m_animation(new QVariantAnimation(this)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // Checked while it is the note's colour, for screen readers; only setMarked changes it.
    setCheckable(true);
    m_animation->setDuration(kAnimationMs);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // Setting new end points on a stopped animation reports a value too.
        if (m_animation->state() == QAbstractAnimation::Running) {
            applyProgress(value.toDouble());
        }
    });
    applyProgress(0.0);
}

void ColorDot::setMarked(bool marked, bool animate) {
    if (marked == m_marked && m_animation->state() == QAbstractAnimation::Stopped) {
        return;
    }
    m_marked = marked;
    setChecked(marked);
    const double target = marked ? 1.0 : 0.0;
    m_animation->stop();
    if (!animate) {
        applyProgress(target);
        return;
    }
    // A reversal mid-way takes only the part of the time that is left to undo.
    m_animation->setDuration(
        std::max(1, static_cast<int>(std::lround(kAnimationMs * std::abs(target - m_progress)))));
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(target);
    m_animation->start();
}

QSize ColorDot::sizeHint() const {
    const int d = static_cast<int>(std::lround(lerp(kSize, kMarkedSize, m_progress)));
    return {d, d};
}

void ColorDot::applyProgress(double progress) {
    m_progress = progress;
    setFixedSize(sizeHint());
    update();
}

void ColorDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double ring = lerp(kPlainRing, kMarkedRing, m_progress);
    QColor ringColor(Qt::white);
    ringColor.setAlphaF(
        static_cast<float>(lerp(kPlainRingOpacity, kMarkedRingOpacity, m_progress)));
    // The ring lies inside the circle, as a border does.
    const QRectF circle = QRectF(rect()).adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2);
    painter.setBrush(QColor::fromRgba(m_color));
    painter.setPen(QPen(ringColor, ring));
    painter.drawEllipse(circle);
}

} // namespace quillbox
