#pragma once

#include <QWidget>

namespace quillbox {

// A one-pixel line in the theme's divider colour, across (Qt::Horizontal) or down
// (Qt::Vertical) the room its layout gives it.
class Divider : public QWidget {
public:
    explicit Divider(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quillbox
