#pragma once

#include <QPixmap>
#include <QString>
#include <QToolButton>

namespace quillbox {

// A flat, round icon button of the bundled icon set, tinted with the theme's body text
// colour (or a colour of its own). It takes no keyboard focus, so clicking it leaves the
// caret where the user was typing.
class IconButton : public QToolButton {
    Q_OBJECT
    Q_PROPERTY(QString iconName READ iconName WRITE setIconName)
public:
    explicit IconButton(const QString& iconName, const QString& toolTip, QWidget* parent = nullptr);

    const QString& iconName() const { return m_iconName; }
    void setIconName(const QString& name);
    // Tint of the icon; an invalid colour follows the theme's body text.
    void setTint(const QColor& color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    static constexpr int kSize = 36;
    static constexpr int kIconSize = 20;

    QColor iconColor() const;
    int iconPixels() const;

    QString m_iconName;
    QColor m_tint;
    // The tinted picture, made again only when name, colour or pixel ratio change.
    QPixmap m_cached;
    QString m_cachedKey;
};

// A stock flat tool button for an icon the caller sets (and recolours with the theme): auto
// raise, pointing-hand cursor, the icon at `iconSize` px. Unlike IconButton it is drawn by the
// style, sized by its contents and takes Tab focus like any button.
QToolButton* makeToolButton(const QString& objectName, const QString& toolTip, int iconSize,
                            QWidget* parent);

} // namespace quillbox
