#pragma once

#include <QWidget>

class QLineEdit;
class QListView;

namespace quillbox {

class SearchResultsModel;
class WorkspaceController;

// Search over every project: a field and the list of matching tasks, each with its project's
// name. Enter opens the chosen task in its project; Escape closes the panel.
//
// The list is a view over the hits of the last search (at most kMaxResults of them), so a
// keystroke costs one pass over the folded titles and one model reset, however many tasks
// match.
class ProjectSearchPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxResults = 500;

    explicit ProjectSearchPanel(WorkspaceController& controller, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    QListView* results() const { return m_results; }
    // Shows the panel with the keyboard in its field.
    void open();

signals:
    // Hidden again; `taskOpened` when Enter opened a match (which then takes the focus).
    void closed(bool taskOpened);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void runSearch();
    void openCurrent();
    void close();

    WorkspaceController& m_controller;
    QLineEdit* m_field = nullptr;
    QListView* m_results = nullptr;
    SearchResultsModel* m_model = nullptr;
};

} // namespace quillbox
