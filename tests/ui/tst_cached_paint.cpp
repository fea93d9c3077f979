/*
 * Checks that paintCached leaves the same picture as drawing in place, and that it calls the
 * drawing function again only when it must. One test draws a translucent pill directly, through a
 * string key and through a caller's pixmap, then compares the three canvases. The other walks a
 * fixed series of steps, counting draws for both forms side by side. The key form shares the
 * application-wide QPixmapCache, so each test clears it first.
 */
#include "ui/cached_paint.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <QtTest>

using namespace quillbox;

namespace {

// An antialiased rounded box with a 1-px border on the half-pixel grid, as the pills are drawn.
void drawPill(QPainter& painter, const QRect& area) {
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side puts the 1-px pen over whole pixels at ratio 1: a 64x22 area
    // gives a 63x21 box with radius 10.5.
    const QRectF pill = QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(QColor(124, 77, 255, 180), 1.0));
    painter.setBrush(QColor(124, 77, 255, 46));
    painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
}

// An opaque canvas of 120x60 logical units, so painters use the same coordinates at every ratio;
// 1.5 gives 180x90 pixels.
QImage canvas(qreal ratio) {
    QImage image(QSize(120, 60) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(QColor(30, 28, 36));
    return image;
}

// The widest gap in one colour channel over all pixels. Alpha is left out, as the canvases are
// opaque; b must be at least as large as a.
int largestDifference(const QImage& a, const QImage& b) {
    int most = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return most;
}

} // namespace

class TstCachedPaint : public QObject {
    Q_OBJECT

private slots:
    void copy_looksAsDrawnInPlace_data();
    void copy_looksAsDrawnInPlace();
    void drawnAgainOnlyForANewKeySizeOrRatio();
};

void TstCachedPaint::copy_looksAsDrawnInPlace_data() {
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QRect>("target");
    QTest::newRow("1x") << 1.0 << QRect(7, 9, 64, 22);
    QTest::newRow("2x") << 2.0 << QRect(13, 5, 64, 22);
    QTest::newRow("1.5x") << 1.5 << QRect(10, 10, 40, 18);
}

// Drawn into a pixmap and copied, the box blends with what lies beneath as it does drawn in
// place (within the rounding of premultiplied alpha), at every pixel ratio.
void TstCachedPaint::copy_looksAsDrawnInPlace() {
    QFETCH(qreal, ratio);
    QFETCH(QRect, target);
    QPixmapCache::clear();

    QImage direct = canvas(ratio);
    {
        QPainter painter(&direct);
        painter.translate(target.topLeft());
        drawPill(painter, QRect(QPoint(0, 0), target.size()));
    }
    QImage keyed = canvas(ratio);
    {
        QPainter painter(&keyed);
        paintCached(painter, target, QStringLiteral("pill"), drawPill);
    }
    QImage kept = canvas(ratio);
    QPixmap slot;
    {
        QPainter painter(&kept);
        paintCached(painter, target, slot, drawPill);
    }
    // Without this, a pill that never got drawn would pass both comparisons below.
    QVERIFY(direct != canvas(ratio));
    QCOMPARE_LE(largestDifference(direct, keyed), 2);
    QCOMPARE_LE(largestDifference(direct, kept), 2);
}

void TstCachedPaint::drawnAgainOnlyForANewKeySizeOrRatio() {
    QPixmapCache::clear();
    int draws = 0;
    const auto counted = [&draws](QPainter& painter, const QRect& area) {
        ++draws;
        drawPill(painter, area);
    };
    QPixmap slot;
    struct Step {
        const char* what;
        QString key;
        QRect target;
        qreal ratio;
        int keyedDraws; // total so far, through the key
    };
    const Step steps[] = {
        {"first", QStringLiteral("a"), QRect(0, 0, 40, 20), 1.0, 1},
        {"same, elsewhere", QStringLiteral("a"), QRect(30, 10, 40, 20), 1.0, 1},
        {"new size", QStringLiteral("a"), QRect(0, 0, 41, 20), 1.0, 2},
        {"new key", QStringLiteral("b"), QRect(0, 0, 41, 20), 1.0, 3},
        {"new ratio", QStringLiteral("b"), QRect(0, 0, 41, 20), 2.0, 4},
        {"back to the first", QStringLiteral("a"), QRect(5, 5, 40, 20), 1.0, 4},
    };
    int keyedTotal = 0;
    int keptDraws = 0;
    QSize keptSize;
    qreal keptRatio = 0;
    for (const Step& step : steps) {
        QImage image = canvas(step.ratio);
        QPainter painter(&image);
        // Reset before each call, so the two forms are counted apart.
        draws = 0;
        paintCached(painter, step.target, step.key, counted);
        keyedTotal += draws;
        QVERIFY2(keyedTotal == step.keyedDraws, step.what);

        draws = 0;
        paintCached(painter, step.target, slot, counted);
        // The slot has no key and remembers only its last picture. The invalid size and zero ratio
        // at the start make the first step count as new.
        const bool sameLook = keptSize == step.target.size() && keptRatio == step.ratio;
        QVERIFY2(draws == (sameLook ? 0 : 1), step.what);
        keptDraws += draws;
        keptSize = step.target.size();
        keptRatio = step.ratio;
    }
    // Steps one, three, five and six draw: "new key" reuses the slot, while "back to the first"
    // finds it overwritten.
    QCOMPARE(keptDraws, 4);
}

QTEST_MAIN(TstCachedPaint)
#include "tst_cached_paint.moc"
