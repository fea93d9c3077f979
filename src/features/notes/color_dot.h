#pragma once

#include "core/records/note_model.h"

#include <QAbstractButton>

class QVariantAnimation;

namespace quillbox {

// One colour of a note card's palette: a filled circle that grows and gets a stronger ring
// while it is the note's colour. Clicking it emits clicked().
class ColorDot : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kSize = 14;
    static constexpr int kMarkedSize = 16;
    static constexpr int kAnimationMs = 150;

    explicit ColorDot(Argb color, QWidget* parent = nullptr);

    Argb color() const { return m_color; }
    bool isMarked() const { return m_marked; }
    // Moves to the marked or plain look, animated unless `animate` is false.
    void setMarked(bool marked, bool animate = true);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // A click picks the colour; the dot is checked when the note takes it (setMarked).
    void nextCheckState() override {}

private:
    // 0 = plain, 1 = marked; sets size, ring width and ring colour in between.
    void applyProgress(double progress);

    Argb m_color;
    bool m_marked = false;
    double m_progress = 0.0;
    QVariantAnimation* m_animation;
};

} // namespace quillbox
