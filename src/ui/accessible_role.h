#pragma once

#include <QAccessible>

class QLineEdit;
class QWidget;

namespace quillbox {

// Gives a widget the role a screen reader should hear, where its class says something else
// (a label that acts as a link). The widget keeps its accessible name and description; the
// reader's default action sends it Enter, as the keyboard would.
void setAccessibleRole(QWidget* widget, QAccessible::Role role);

// Names a line edit's clear button (QLineEdit::setClearButtonEnabled), which Qt leaves
// unnamed.
void nameClearButton(QLineEdit* field, const QString& name);

// Gives a line edit its clear button, named, when it is first shown or a moment after start,
// whichever comes first. Qt's clear button is the first icon looked up in the desktop's icon
// theme, which costs about as much as building the rest of the main screen; for a field that
// starts hidden, that cost comes after the workspace is on screen.
void enableClearButtonSoon(QLineEdit* field, const QString& name);

} // namespace quillbox
