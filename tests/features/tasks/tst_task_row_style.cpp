/*
 * Renders titles into off-screen images and compares pixels, so text left over from an earlier
 * paint shows up as a difference. Each data row supplies a first title and ratio, a second title
 * and ratio, and a change to the style. The test paints the first pair, applies the change, paints
 * the second pair, and compares the result with that of a newly made style given the same change.
 */
#include "features/tasks/task_row_style.h"
#include "ui/theme.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QtTest>

#include <functional>

using namespace quillbox;

namespace {

struct Title {
    QString text;
    bool isParent = false;
    bool completed = false;
};

// The image is sized in device pixels while the rectangle stays in logical ones: ratio 2.0 gives
// 640x80 pixels for the same 320x40 area. The ratio must be set before the painter opens on the
// image.
QImage painted(const TaskRowStyle& style, const Title& title, qreal ratio) {
    QImage image((QSizeF(320, 40) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    style.paintText(painter, QRect(4, 2, 300, 36), title.text, title.isParent, title.completed);
    return image;
}

} // namespace

// Qt Test stores column values by metatype, so both custom column types need declaring.
Q_DECLARE_METATYPE(Title)
Q_DECLARE_METATYPE(std::function<void(TaskRowStyle&)>)

class TstTaskRowStyle : public QObject {
    Q_OBJECT

private slots:
    void paintText_keptShapesNeverShowStaleText_data();
    void paintText_keptShapesNeverShowStaleText();
};

// A title painted once is kept shaped; whatever is painted next must look exactly as a style
// that never painted anything paints it.
void TstTaskRowStyle::paintText_keptShapesNeverShowStaleText_data() {
    QTest::addColumn<Title>("first");
    QTest::addColumn<qreal>("firstRatio");
    QTest::addColumn<Title>("then");
    QTest::addColumn<qreal>("thenRatio");
    QTest::addColumn<std::function<void(TaskRowStyle&)>>("change");
    const Title title{QStringLiteral("Comprar pão e café")};
    // Spelled out as std::function because the streamed type must match the column's; a bare
    // lambda would not.
    const std::function<void(TaskRowStyle&)> none = [](TaskRowStyle&) {};
    QTest::newRow("title edited")
        << title << 1.0 << Title{QStringLiteral("Comprar pães e café")} << 1.0 << none;
    QTest::newRow("one letter less")
        << title << 1.0 << Title{QStringLiteral("Comprar pão e caf")} << 1.0 << none;
    QTest::newRow("became a parent")
        << title << 1.0 << Title{title.text, true, false} << 1.0 << none;
    QTest::newRow("completed") << title << 1.0 << Title{title.text, false, true} << 1.0 << none;
    QTest::newRow("device pixel ratio") << title << 1.0 << title << 2.0 << none;
    QTest::newRow("font") << title << 1.0 << title << 1.0
                          << std::function<void(TaskRowStyle&)>([](TaskRowStyle& style) {
                                 style.font.setPointSizeF(style.font.pointSizeF() * 1.5);
                             });
    QTest::newRow("text colour") << title << 1.0 << title << 1.0
                                 << std::function<void(TaskRowStyle&)>([](TaskRowStyle& style) {
                                        style.openText = Qt::red;
                                    });
}

void TstTaskRowStyle::paintText_keptShapesNeverShowStaleText() {
    QFETCH(Title, first);
    QFETCH(qreal, firstRatio);
    QFETCH(Title, then);
    QFETCH(qreal, thenRatio);
    QFETCH(std::function<void(TaskRowStyle&)>, change);
    TaskRowStyle used = TaskRowStyle::fromTheme(Theme::light());
    const QImage before = painted(used, first, firstRatio);
    QCOMPARE(painted(used, first, firstRatio), before); // painted again from what was kept
    // Applied only after painting, so the kept shapes predate the change.
    change(used);
    TaskRowStyle fresh = TaskRowStyle::fromTheme(Theme::light());
    change(fresh);
    const QImage expected = painted(fresh, then, thenRatio);
    // Without a visible difference, a stale image would also pass the comparison below.
    QVERIFY(expected != before);
    QCOMPARE(painted(used, then, thenRatio), expected);
}

QTEST_MAIN(TstTaskRowStyle)
#include "tst_task_row_style.moc"
