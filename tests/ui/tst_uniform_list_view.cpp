#include "ui/uniform_list_view.h"

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QtTest>

#include <set>

using namespace quillbox;

namespace {

// Notes which rows it was asked to paint.
class CountingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {0, 20};
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        rows.insert(index.row());
        painter->fillRect(option.rect, Qt::white);
    }
    mutable std::set<int> rows;
};

// Counts the paints of the widget it watches.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
    int paints = 0;
};

} // namespace

class TstUniformListView : public QObject {
    Q_OBJECT

private slots:
    void paint_asksOnlyForTheRowsInTheRegion();
    void scrollBar_repaintsOnlyWhenItsHandleMoves();
};

// Two rows far apart are repainted (as after an Enter: the row left and the row made): the
// rows between them, which the region's bounding box covers, are not painted again.
void TstUniformListView::paint_asksOnlyForTheRowsInTheRegion() {
    QStringList titles;
    for (int i = 0; i < 30; ++i) {
        titles << QStringLiteral("row %1").arg(i);
    }
    QStringListModel model(titles);
    UniformListView view;
    auto* delegate = new CountingDelegate(&view);
    view.setItemDelegate(delegate);
    view.setModel(&model);
    view.resize(300, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY(!delegate->rows.empty());
    QTest::qWait(50); // the layout after showing repaints everything once more

    delegate->rows.clear();
    view.viewport()->update(view.visualRect(model.index(2, 0)));
    view.viewport()->update(view.visualRect(model.index(15, 0)));
    QTRY_VERIFY(!delegate->rows.empty());
    QTest::qWait(20);
    QCOMPARE(delegate->rows, (std::set<int>{2, 15}));
}

// A row more, or a scroll by a row, in a long list leaves the handle where it was drawn: the bar
// is not painted again. A row or a scroll that moves the handle repaints it, and the range is
// right either way.
void TstUniformListView::scrollBar_repaintsOnlyWhenItsHandleMoves() {
    QStringList titles;
    for (int i = 0; i < 2000; ++i) {
        titles << QStringLiteral("row %1").arg(i);
    }
    QStringListModel model(titles);
    UniformListView view;
    view.setItemDelegate(new CountingDelegate(&view));
    view.setModel(&model);
    view.resize(300, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QScrollBar* bar = view.verticalScrollBar();
    QTRY_VERIFY(bar->isVisible() && bar->maximum() > 0);
    QTest::qWait(50);
    auto* counter = new PaintCounter(bar);

    model.insertRows(10, 1);
    QTRY_COMPARE(bar->maximum(), 2001 * 20 - view.viewport()->height());
    QTest::qWait(50);
    QCOMPARE(counter->paints, 0);

    // Away from the ends, where a style may draw its arrows otherwise.
    bar->setValue(bar->maximum() / 4);
    QTRY_VERIFY(counter->paints > 0);
    QTest::qWait(50);
    counter->paints = 0;
    bar->setValue(bar->value() + 20);
    QTest::qWait(50);
    QCOMPARE(counter->paints, 0);
    bar->setValue(bar->value() + 4000);
    QTRY_VERIFY(counter->paints > 0);

    // In a short list one row more moves the handle; the row is out of sight.
    model.removeRows(60, 1941);
    QTRY_COMPARE(bar->maximum(), 60 * 20 - view.viewport()->height());
    QTest::qWait(50);
    counter->paints = 0;
    model.insertRows(60, 1);
    QTRY_COMPARE(bar->maximum(), 61 * 20 - view.viewport()->height());
    QTRY_VERIFY(counter->paints > 0);
}

QTEST_MAIN(TstUniformListView)
#include "tst_uniform_list_view.moc"
