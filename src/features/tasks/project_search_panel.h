#pragma once

#include <QWidget>

class QLineEdit;
class QListWidget;

namespace quillbox {

class WorkspaceController;

// Search over every project: a field and the list of matching tasks, each with its project's
// name. Enter opens the chosen task in its project; Escape closes the panel.
class ProjectSearchPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxResults = 500;

    explicit ProjectSearchPanel(WorkspaceController& controller, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    QListWidget* results() const { return m_results; }
    // Shows the panel with the keyboard in its field.
    void open();

signals:
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void runSearch();
    void openCurrent();
    void close();

    WorkspaceController& m_controller;
    QLineEdit* m_field = nullptr;
    QListWidget* m_results = nullptr;
};

} // namespace quillbox
