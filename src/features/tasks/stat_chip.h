#pragma once

#include "ui/backdrop.h"

#include <QString>
#include <QWidget>

namespace quillbox {

// One figure of the statistics strip: "<label>: <value>" on a pill. A highlighted chip is
// drawn in the primary accent, the others in neutral tints of the theme.
class StatChip : public QWidget {
    Q_OBJECT
public:
    explicit StatChip(const QString& label, bool highlight = false, QWidget* parent = nullptr);

    const QString& label() const { return m_label; }
    const QString& value() const { return m_value; }
    bool highlight() const { return m_highlight; }
    void setValue(const QString& value);
    // Paints what lies beneath the chip, in its coordinates: a new figure then repaints the
    // chip alone.
    void setBackdrop(Backdrop::Paint paint) { m_backdrop.set(*this, std::move(paint)); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    static constexpr int kPaddingX = 10;
    static constexpr int kPaddingY = 4;

    QFont labelFont() const;
    QFont valueFont() const;
    QString labelText() const { return m_label + QStringLiteral(": "); }
    // Measures the label and the height once per font: a new figure measures only itself.
    void measure() const;
    int valueWidth() const; // of the value as it stands, measured anew

    QString m_label;
    QString m_value;
    bool m_highlight;
    Backdrop m_backdrop;
    mutable int m_labelWidth = -1; // unknown until measured
    mutable int m_height = 0;
    int m_valueWidth = 0;
};

} // namespace quillbox
