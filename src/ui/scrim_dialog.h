#pragma once

#include <QDialog>
#include <QPixmap>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace quillbox {

// A modal dialog drawn as a card over a dimmed copy of its parent's window, so that a click
// anywhere outside the card dismisses it (as Escape does). The window title is shown as the
// card's heading. Without a parent it is an ordinary framed dialog holding the card.
class ScrimDialog : public QDialog {
    Q_OBJECT
public:
    explicit ScrimDialog(QWidget* parent = nullptr);

    // Content goes here, between the heading and the action row.
    QVBoxLayout* contentLayout() const { return m_content; }
    // Right-aligned action buttons, in the order added. A filled button marks the action
    // that carries out the command; a text button the one that backs out.
    QPushButton* addTextButton(const QString& text);
    QPushButton* addFilledButton(const QString& text);
    // Enter presses the default button wherever the keyboard is in the dialog, except on
    // another button, which Enter presses instead; the default button has the keyboard first
    // unless something else is given it. Never the dangerous action.
    void setDefaultButton(QPushButton* button);
    // Give a button made elsewhere the look of a filled or a text action.
    static void makeFilled(QPushButton* button);
    static void makeText(QPushButton* button);

    QWidget* card() const { return m_card; }

    void setVisible(bool visible) override;

protected:
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPushButton* addButton(const QString& text);
    QWidget* hostWindow() const;

    QWidget* m_card = nullptr;
    QLabel* m_title = nullptr;
    QVBoxLayout* m_content = nullptr;
    QWidget* m_actions = nullptr;
    QPixmap m_backdrop;
};

} // namespace quillbox
