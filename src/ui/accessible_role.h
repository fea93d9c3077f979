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

} // namespace quillbox
