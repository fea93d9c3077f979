#pragma once

#include <QWidget>

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace quillbox {

// Space for one content widget that is either shown or not. Switching fades the content
// in while it slides in from the right (30 % of its width away, easing out), clipped to
// this area; closing runs the same transition backwards. The area takes the content's width
// as soon as it opens and gives it back only once the content has left.
class PaletteArea : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAnimationMs = 220;
    static constexpr double kSlideFraction = 0.3;

    // Takes `content` as its child; it starts closed.
    explicit PaletteArea(QWidget* content, QWidget* parent = nullptr);

    bool isOpen() const { return m_open; }
    void setOpen(bool open);
    // Whether a switch is still running.
    bool isSwitching() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // 0 = content gone, 1 = content fully in.
    void applyProgress(double progress);
    void placeContent();

    QWidget* m_content;
    QGraphicsOpacityEffect* m_opacity;
    QVariantAnimation* m_animation;
    bool m_open = false;
    double m_progress = 0.0;
};

} // namespace quillbox
