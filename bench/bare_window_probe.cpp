// The yardsticks for start-up: a bare window of the main window's size, started the same way
// as the program, reporting when its first frame has been painted. With --text it draws one
// line of text (which loads and shapes a font, as any real first frame does); without, it
// paints nothing but its background. With --stay it does not quit after that frame (for the
// open timed from outside, which watches the window itself).

#include "first_frame_reporter.h"

#include <QApplication>
#include <QPainter>
#include <QWidget>

#include <optional>

namespace {

class BareWindow : public QWidget {
public:
    explicit BareWindow(bool withText) : m_withText(withText) {}

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        if (m_withText) {
            QPainter painter(this);
            painter.drawText(QRect(0, 0, width(), 56), Qt::AlignCenter,
                             QStringLiteral("A bare window"));
        }
    }

private:
    bool m_withText;
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    BareWindow window(arguments.contains(QStringLiteral("--text")));
    std::optional<quillbox::bench::FirstFrameReporter> reporter;
    if (!arguments.contains(QStringLiteral("--stay"))) {
        reporter.emplace(std::vector<quillbox::bench::FirstFrameReporter::IsFrame>{
            [&window](QObject* watched) { return watched == &window; }});
    }
    window.resize(1100, 720);
    window.show();
    return QApplication::exec();
}
