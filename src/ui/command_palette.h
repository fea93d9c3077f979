#pragma once

#include <QKeyCombination>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QLineEdit;
class QListWidget;

namespace quillbox {

// One command of the window as the palette lists it, and the keys that run it.
struct PaletteCommand {
    QString name; // what the palette shows and searches, in Portuguese
    QString keys; // how the keys are shown; empty when only the palette reaches it
    std::function<void()> run;
    // Keys bound screen-wide to `run`; keys that a row or a list handles itself are only
    // shown (`keys`), not bound here.
    QList<QKeyCombination> bindings = {};
    bool autoRepeat = false;
};

// The command palette: a search field over a list of commands, laid over the top of its
// parent. Opening it takes the keyboard; Enter runs the chosen command once the keyboard is
// back where it was before, Escape (or the keyboard leaving it) closes it without running
// anything.
class CommandPalette : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 520;
    static constexpr int kVisibleRows = 10;

    explicit CommandPalette(QWidget* parent);
    ~CommandPalette() override;

    // The commands listed from now on, in this order.
    void setCommands(std::vector<PaletteCommand> commands);
    const std::vector<PaletteCommand>& commands() const { return m_commands; }

    void open();
    // Closes and gives the keyboard back to where it was when the palette opened.
    void dismiss();

    QLineEdit* searchField() const { return m_field; }
    QListWidget* list() const { return m_list; }
    // Names of the commands shown for the current search, in order.
    QStringList shownNames() const;

    // Whether `name` matches the search `query`: every word of the query is part of the name,
    // with case and accents ignored.
    static bool matches(const QString& name, const QString& query);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void filter();
    void runCurrent();
    void place();
    void applyTheme();
    void onFocusChanged(QWidget* old, QWidget* now);

    std::vector<PaletteCommand> m_commands;
    QLineEdit* m_field = nullptr;
    QListWidget* m_list = nullptr;
    QPointer<QWidget> m_returnTo;
};

} // namespace quillbox
