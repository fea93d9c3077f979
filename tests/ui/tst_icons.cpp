#include "ui/icons.h"

#include <QApplication>
#include <QPainter>
#include <QtTest>

using namespace quillbox;

namespace {

// Mostly opaque pixels whose colour is `tint`'s (within rounding of the edges' blending).
int pixelsOf(const QImage& drawn, const QColor& tint) {
    const QImage image = drawn.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = QColor::fromRgba(image.pixel(x, y));
            count += c.alpha() > 128 && std::abs(c.red() - tint.red()) < 16 &&
                             std::abs(c.green() - tint.green()) < 16 &&
                             std::abs(c.blue() - tint.blue()) < 16
                         ? 1
                         : 0;
        }
    }
    return count;
}

} // namespace

class TstIcons : public QObject {
    Q_OBJECT

private slots:
    void icon_drawsTintedAtEachSizeAsked_data();
    void icon_drawsTintedAtEachSizeAsked();
    void icon_disabledLooksOtherwiseAndUnknownNameIsBlank();
    void pixmap_drawnOncePerNameTintAndSize();
};

void TstIcons::icon_drawsTintedAtEachSizeAsked_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("size");
    QTest::newRow("small") << "add" << 16;
    QTest::newRow("between the usual sizes") << "folder_open" << 28;
    QTest::newRow("large") << "delete" << 64;
}

void TstIcons::icon_drawsTintedAtEachSizeAsked() {
    QFETCH(QString, name);
    QFETCH(int, size);
    const QColor tint(0xFF7C4DFF);
    const QIcon icon = icons::icon(name, tint);
    QVERIFY(!icon.isNull());
    const QPixmap drawn = icon.pixmap(QSize(size, size));
    QCOMPARE(drawn.size(), QSize(size, size));
    QVERIFY(pixelsOf(drawn.toImage(), tint) > size / 2);

    // Painted through the icon at twice the pixels, as on a high-density screen.
    QImage target(2 * size, 2 * size, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2.0);
    target.fill(Qt::transparent);
    {
        QPainter painter(&target);
        icon.paint(&painter, QRect(0, 0, size, size));
    }
    QVERIFY(pixelsOf(target, tint) > size);
}

void TstIcons::icon_disabledLooksOtherwiseAndUnknownNameIsBlank() {
    const QColor tint(0xFF7C4DFF);
    const QIcon icon = icons::icon(QStringLiteral("add"), tint);
    const QImage normal = icon.pixmap(QSize(24, 24)).toImage();
    const QImage disabled = icon.pixmap(QSize(24, 24), QIcon::Disabled).toImage();
    QCOMPARE(disabled.size(), normal.size());
    QVERIFY(disabled != normal);

    const QImage blank = icons::icon(QStringLiteral("no-such-icon"), tint).pixmap(16).toImage();
    QCOMPARE(pixelsOf(blank, tint), 0);
}

// A button greyed out and back (undo, after each edit that empties the history) asks for the
// same two pictures again and again: each is drawn once, and a tint differing only in its
// opacity is another picture.
void TstIcons::pixmap_drawnOncePerNameTintAndSize() {
    const QColor tint(0xFF7C4DFF);
    const QColor greyed = QColor::fromRgba(0x617C4DFF);
    const QPixmap first = icons::pixmap(QStringLiteral("undo"), tint, 20);
    const QPixmap faded = icons::pixmap(QStringLiteral("undo"), greyed, 20);
    QVERIFY(pixelsOf(first.toImage(), tint) > 10);
    // Faded: hardly a pixel more than half opaque.
    QVERIFY(pixelsOf(faded.toImage(), tint) < pixelsOf(first.toImage(), tint) / 4);
    QVERIFY(faded.cacheKey() != first.cacheKey());
    QCOMPARE(icons::pixmap(QStringLiteral("undo"), tint, 20).cacheKey(), first.cacheKey());
    QCOMPARE(icons::pixmap(QStringLiteral("undo"), greyed, 20).cacheKey(), faded.cacheKey());
    QCOMPARE(icons::pixmap(QStringLiteral("undo"), tint, 24).size(), QSize(24, 24));
    QVERIFY(icons::pixmap(QStringLiteral("redo"), tint, 20).cacheKey() != first.cacheKey());
}

QTEST_MAIN(TstIcons)
#include "tst_icons.moc"
