#pragma once

#include <QWidget>

namespace quillbox {

class QuillboxApp;

// The one top-level window. It knows its application root, so that any widget inside can
// reach it, and it makes sure nothing typed is lost when it closes. Until it has content it
// paints the look of the main screen's background and header, so that it can be shown
// before the screen is built.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    // Below this the statistics chips of five-digit figures, the header's buttons and a
    // readable outline no longer fit beside the sidebar.
    static constexpr int kMinimumWidth = 960;
    static constexpr int kMinimumHeight = 560;

    explicit MainWindow(QWidget* parent = nullptr);

    void setApp(QuillboxApp* app) { m_app = app; }
    QuillboxApp* app() const { return m_app; }
    // Replaces the content (the main screen).
    void setContent(QWidget* content);

signals:
    // Once, on the event loop's turn after the window's first frame.
    void firstFrameShown();

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QuillboxApp* m_app = nullptr;
    bool m_hasContent = false;
    bool m_painted = false;
};

} // namespace quillbox
