#include "features/notes/palette_area.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace quillbox {

namespace {

// The common "ease-out" cubic: fast start, gentle arrival.
QEasingCurve easeOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

} // namespace

PaletteArea::PaletteArea(QWidget* content, QWidget* parent)
    : QWidget(parent), m_content(content), m_opacity(new QGraphicsOpacityEffect(content)),
      m_animation(new QVariantAnimation(this)) {
    m_content->setParent(this);
    m_content->setGraphicsEffect(m_opacity);
    m_content->hide();
    m_animation->setDuration(kAnimationMs);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // Setting new end points on a stopped animation reports a value too; only a running
        // one moves the content.
        if (m_animation->state() == QAbstractAnimation::Running) {
            applyProgress(value.toDouble());
        }
    });
    applyProgress(0.0);
}

bool PaletteArea::isSwitching() const {
    return m_animation->state() == QAbstractAnimation::Running;
}

void PaletteArea::setOpen(bool open) {
    if (open == m_open) {
        return;
    }
    m_open = open;
    // Leaving content is only shown, no longer clickable.
    m_content->setAttribute(Qt::WA_TransparentForMouseEvents, !open);
    if (open) {
        m_content->show();
        updateGeometry();
    }
    const double target = open ? 1.0 : 0.0;
    m_animation->stop();
    // Turning back mid-way takes only the time needed to undo what has run.
    m_animation->setDuration(
        std::max(1, static_cast<int>(std::lround(kAnimationMs * std::abs(target - m_progress)))));
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(target);
    m_animation->start();
}

QSize PaletteArea::sizeHint() const {
    if (!m_content->isHidden()) {
        return m_content->sizeHint();
    }
    return {0, 0};
}

bool PaletteArea::event(QEvent* event) {
    // The content's size changes while its dots animate.
    if (event->type() == QEvent::LayoutRequest) {
        placeContent();
        updateGeometry();
    }
    return QWidget::event(event);
}

void PaletteArea::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeContent();
}

void PaletteArea::applyProgress(double progress) {
    m_progress = progress;
    m_opacity->setOpacity(progress);
    // Rendering through the effect is only needed while fading.
    m_opacity->setEnabled(progress < 1.0);
    if (progress <= 0.0 && !m_open && !m_content->isHidden()) {
        m_content->hide();
        updateGeometry();
    }
    placeContent();
}

void PaletteArea::placeContent() {
    static const QEasingCurve kSlide = easeOut();
    const QSize size = m_content->sizeHint();
    const double offset =
        kSlideFraction * size.width() * (1.0 - kSlide.valueForProgress(m_progress));
    const int x = width() - size.width() + static_cast<int>(std::lround(offset));
    const int y = (height() - size.height()) / 2;
    m_content->setGeometry(x, y, size.width(), size.height());
}

} // namespace quillbox
