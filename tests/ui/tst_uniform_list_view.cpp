#include "ui/uniform_list_view.h"

#include <QApplication>
#include <QPainter>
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

} // namespace

class TstUniformListView : public QObject {
    Q_OBJECT

private slots:
    void paint_asksOnlyForTheRowsInTheRegion();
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

QTEST_MAIN(TstUniformListView)
#include "tst_uniform_list_view.moc"
