#pragma once

#include <QTimer>
#include <QWidget>

namespace quillbox {

// An indeterminate progress indicator: an arc of the primary accent turning once a second.
// It only ticks while it is on screen.
class LoadingSpinner : public QWidget {
public:
    explicit LoadingSpinner(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer m_timer;
    int m_angle = 0;
};

} // namespace quillbox
