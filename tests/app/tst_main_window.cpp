#include "app/main_window.h"
#include "features/tasks/header_bar.h"
#include "ui/theme.h"

#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

using namespace quillbox;

namespace {

// Counts the paints a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

// Pixels of `rows` much lighter than the dark theme's background: text in its body colour.
int lightPixels(const QImage& image, int fromRow, int toRow) {
    int count = 0;
    for (int y = fromRow; y < toRow; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += QColor(image.pixel(x, y)).lightness() > 160 ? 1 : 0;
        }
    }
    return count;
}

} // namespace

class TstMainWindow : public QObject {
    Q_OBJECT

private slots:
    void firstFrame_showsHeaderThenSignalsOnceAfterIt();
};

void TstMainWindow::firstFrame_showsHeaderThenSignalsOnceAfterIt() {
    Theme::setCurrent(Theme::darkTheme());
    PaintCounter counter;
    MainWindow window;
    window.installEventFilter(&counter);
    int paintsWhenSignalled = -1;
    QSignalSpy shown(&window, &MainWindow::firstFrameShown);
    connect(&window, &MainWindow::firstFrameShown, &window,
            [&] { paintsWhenSignalled = counter.paints; });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(shown.count(), 1);
    QVERIFY(paintsWhenSignalled >= 1);

    // Without content: the title in the header, nothing light below it.
    const QImage empty = window.grab().toImage();
    QVERIFY(lightPixels(empty, 0, HeaderBar::kHeight) > 20);
    QCOMPARE(lightPixels(empty, HeaderBar::kHeight, empty.height()), 0);

    // Content covers the window; later frames do not signal again.
    auto* content = new QWidget;
    content->setAutoFillBackground(true);
    window.setContent(content);
    window.repaint();
    QCoreApplication::processEvents();
    QCOMPARE(shown.count(), 1);
}

QTEST_MAIN(TstMainWindow)
#include "tst_main_window.moc"
