/*
 * Asks the workspace controller's questions in modal dialogs and turns each outcome into a plain
 * value: a path, a name, a choice, or an empty result when the user backs out. The member
 * functions at the end are thin. They pick texts, starting folders and the meaning of an answer,
 * while the helpers in the unnamed namespace build the dialogs, run them with exec() and read the
 * result. Calls block in a nested event loop until the dialog closes, so the parent window can go
 * away meanwhile. File paths come from QFileDialog instead, where an empty string means cancelled.
 */
#include "app/qt_workspace_dialogs.h"

#include "ui/scrim_dialog.h"
#include "ui/widget_style.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <algorithm>

namespace quillbox {

namespace {

// Widest a project's name is shown inside a choice, in pixels.
constexpr int kLongestShownName = 240;

// Free functions have no translation context of their own, so this names one for all texts here.
// Without a matching translation Qt returns the source text, which is already Portuguese.
QString tr(const char* text) {
    return QCoreApplication::translate("QtWorkspaceDialogs", text);
}

// Shared by the new, open and save-elsewhere dialogs, so they agree on the file type.
QString filter() {
    return tr("Quillbox DB (*.qbxdb)");
}

// A dialog named `name` with a title and a line of plain text, its buttons left to the
// caller. On the heap: should the parent go away while the dialog runs, it takes the dialog
// along.
QPointer<ScrimDialog> textDialog(QWidget* parent, const QString& name, const QString& title,
                                 const QString& message) {
    // The QPointer turns null if the parent deletes the dialog, so callers can still delete it
    // after exec().
    QPointer<ScrimDialog> dialog = new ScrimDialog(parent);
    dialog->setObjectName(name);
    dialog->setWindowTitle(title);
    auto* text = new QLabel(message, dialog->card());
    text->setObjectName(QStringLiteral("dialogText"));
    // QLabel guesses the format by default, and a project name such as "<b>x</b>" inside the
    // message would then be shown as markup.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    dialog->contentLayout()->addWidget(text);
    return dialog;
}

// Returns whether the user chose "Excluir".
bool confirmDelete(QWidget* parent, const QString& name) {
    // The name is put in by a single arg() call, so a "%1" inside the name itself stays as it is.
    QPointer<ScrimDialog> dialog =
        textDialog(parent, QStringLiteral("deleteProjectDialog"), tr("Excluir projeto"),
                   tr("Tem certeza que deseja excluir o projeto \"%1\"?").arg(name));
    QPushButton* cancel = dialog->addTextButton(tr("Cancelar"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    QPushButton* remove = dialog->addFilledButton(tr("Excluir"));
    remove->setObjectName(QStringLiteral("deleteButton"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(remove, &QPushButton::clicked, dialog, &QDialog::accept);
    // Deleting is never what Enter does at first.
    dialog->setDefaultButton(cancel);
    // Cancel, Escape and a dialog destroyed with its parent all give something other than
    // Accepted, so they count as "no".
    const bool yes = dialog->exec() == QDialog::Accepted;
    // Does nothing if the parent already took the dialog along, since the pointer is null by then.
    delete dialog;
    return yes;
}

// A dialog that only tells something; the card's click-outside and Escape close it.
void tell(QWidget* parent, const QString& name, const QString& title, const QString& message) {
    QPointer<ScrimDialog> dialog = textDialog(parent, name, title, message);
    QPushButton* ok = dialog->addFilledButton(tr("OK"));
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->setDefaultButton(ok);
    dialog->exec();
    delete dialog;
}

// A titled column of choices; the first is checked.
QButtonGroup* addChoices(ScrimDialog& dialog, const QString& heading, const QStringList& labels) {
    // The card is the parent of the heading and buttons, and the layout places them in the order
    // of the calls, so a second call adds its column below the first.
    auto* label = new QLabel(heading, dialog.card());
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    dialog.contentLayout()->addWidget(label);
    // Radio buttons with the same parent exclude each other. Separate groups keep a choice under
    // one heading from clearing the choice under another. The dialog owns the group, so its answer
    // must be read while the dialog exists.
    auto* group = new QButtonGroup(&dialog);
    for (int i = 0; i < labels.size(); ++i) {
        auto* button = new QRadioButton(labels[i], dialog.card());
        button->setChecked(i == 0);
        // The id is the label's position in the list, which callers get back from checkedId().
        group->addButton(button, i);
        dialog.contentLayout()->addWidget(button);
    }
    return group;
}

QString formatFilter(interchange::Format format) {
    switch (format) {
    case interchange::Format::Markdown:
        return tr("Markdown (*.md)");
    case interchange::Format::Opml:
        return tr("OPML (*.opml)");
    // Leaves the switch for the text filter below, which thus also serves as the fallback. With no
    // default case, compilers can warn when a new format is not handled.
    case interchange::Format::PlainText:
        break;
    }
    return tr("Texto (*.txt)");
}

void explainLastProject(QWidget* parent) {
    QPointer<ScrimDialog> dialog =
        textDialog(parent, QStringLiteral("cannotDeleteDialog"), tr("Não é possível excluir"),
                   tr("É necessário ter pelo menos um projeto."));
    dialog->exec();
    delete dialog;
}

// A question with a line of text and action buttons, the last one filled; gives the index
// of the button chosen, or -1 when the dialog was dismissed.
int askChoice(QWidget* parent, const QString& objectName, const QString& title,
              const QString& question, const QStringList& textButtons,
              const QString& filledButton) {
    // Each button closes the dialog with a code of its own, counted from just above Accepted (1),
    // so no button collides with Rejected (0). With two text buttons, they give 2 and 3 and the
    // filled one 4, which come back as 0, 1 and 2.
    QPointer<ScrimDialog> dialog = textDialog(parent, objectName, title, question);
    int index = 0;
    for (const QString& label : textButtons) {
        QPushButton* button = dialog->addTextButton(label);
        button->setObjectName(QStringLiteral("choice%1").arg(index));
        // The index is captured by value, because the variable moves on before any button is
        // clicked.
        QObject::connect(button, &QPushButton::clicked, dialog,
                         [dialog, index] { dialog->done(QDialog::Accepted + 1 + index); });
        ++index;
    }
    QPushButton* filled = dialog->addFilledButton(filledButton);
    filled->setObjectName(QStringLiteral("choice%1").arg(index));
    QObject::connect(filled, &QPushButton::clicked, dialog,
                     [dialog, index] { dialog->done(QDialog::Accepted + 1 + index); });
    // The filled action is the one that keeps the user's work.
    dialog->setDefaultButton(filled);
    const int code = dialog->exec();
    delete dialog;
    // Dismissal gives 0, which is not above Accepted, and so becomes -1.
    return code > QDialog::Accepted ? code - QDialog::Accepted - 1 : -1;
}

} // namespace

std::optional<QString> askName(QWidget* parent, const QString& title, const QString& current) {
    // A click outside the dialog dismisses it, as Escape does.
    ScrimDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("renameDialog"));
    dialog.setWindowTitle(title);
    dialog.setModal(true);
    auto* layout = dialog.contentLayout();
    auto* field = new QLineEdit(current, &dialog);
    field->setObjectName(QStringLiteral("nameField"));
    field->setAccessibleName(tr("Nome"));
    layout->addWidget(field);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(tr("Cancelar"), &dialog);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    ScrimDialog::makeText(cancel);
    auto* save = new QPushButton(tr("Salvar"), &dialog);
    save->setObjectName(QStringLiteral("saveButton"));
    ScrimDialog::makeFilled(save);
    // Enter in the field saves (through the field); Enter on a button presses that button.
    save->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    layout->addLayout(buttons);

    // Filled in by the handlers below before they accept. They capture locals by reference, which
    // holds because exec() returns before this function does.
    std::optional<QString> result;
    QObject::connect(field, &QLineEdit::returnPressed, &dialog, [&] {
        result = field->text();
        dialog.accept();
    });
    QObject::connect(save, &QPushButton::clicked, &dialog, [&] {
        result = field->text().trimmed();
        dialog.accept();
    });
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    field->setFocus();
    // With the current name selected, typing replaces it and an arrow key keeps it for editing.
    field->selectAll();
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    // May hold an empty string when the user confirmed an empty field. That differs from no value,
    // which means cancelled, so callers must check both.
    return result;
}

std::optional<QString> QtWorkspaceDialogs::askWorkspaceName(const QString& current) {
    return askName(m_window, tr("Renomear workspace"), current);
}

std::optional<QString> QtWorkspaceDialogs::askProjectName(const QString& current) {
    return askName(m_window, tr("Renomear projeto"), current);
}

bool QtWorkspaceDialogs::confirmDeleteProject(const QString& name) {
    return confirmDelete(m_window, name);
}

void QtWorkspaceDialogs::explainLastProject() {
    // Qualified because the member of the same name hides the helper in the unnamed namespace.
    quillbox::explainLastProject(m_window);
}

std::optional<QString> QtWorkspaceDialogs::askNewDatabasePath() {
    const QString start = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                          QStringLiteral("/myworkspace.qbxdb");
    // The empty title leaves the dialog its default one. Qt itself asks before an existing file is
    // accepted.
    const QString path = QFileDialog::getSaveFileName(m_window, QString(), start, filter());
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return path;
}

std::optional<QString> QtWorkspaceDialogs::askOpenDatabasePath(const QString& currentPath) {
    // Opens in the folder of the current database, with no file preselected.
    const QString start = QFileInfo(currentPath).absolutePath();
    const QString path = QFileDialog::getOpenFileName(m_window, QString(), start, filter());
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return path;
}

WorkspaceDialogs::UnsavedAnswer QtWorkspaceDialogs::askUnsavedOnClose() {
    const int choice =
        askChoice(m_window, QStringLiteral("unsavedDialog"), tr("Sair"),
                  tr("Não foi possível salvar suas alterações."),
                  {tr("Cancelar"), tr("Sair sem salvar")}, tr("Salvar em outro lugar..."));
    // The numbers follow the button order above. "Cancelar" (0) and a dismissed dialog (-1) both
    // fall to the default, so closing the question never discards work.
    switch (choice) {
    case 1:
        return UnsavedAnswer::QuitWithoutSaving;
    case 2:
        return UnsavedAnswer::SaveElsewhere;
    default:
        return UnsavedAnswer::Cancel;
    }
}

std::optional<QString> QtWorkspaceDialogs::askSaveElsewherePath(const QString& currentPath) {
    // The full path, not only the folder, so the current file name is offered as well. The chosen
    // path is returned as given, and the suffix is added by QuillboxApp::confirmClose.
    const QString start = QFileInfo(currentPath).absoluteFilePath();
    const QString path = QFileDialog::getSaveFileName(m_window, QString(), start, filter());
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return path;
}

std::optional<ExportChoice> QtWorkspaceDialogs::askExportChoice(const QString& projectName) {
    ScrimDialog dialog(m_window);
    dialog.setObjectName(QStringLiteral("exportDialog"));
    dialog.setWindowTitle(tr("Exportar"));
    dialog.setModal(true);
    QButtonGroup* formats =
        addChoices(dialog, tr("Formato"), {tr("Markdown"), tr("OPML"), tr("Texto")});
    // The whole workspace is always id 0. The project is id 1 and is offered only when it has a
    // name.
    QStringList scopes{tr("Todo o workspace")};
    if (!projectName.isEmpty()) {
        // A long name is cut in the middle, so the choice still fits the dialog; the '&' of a
        // name like "Casa & Vida" is shown, not taken as a shortcut mark.
        const QString shown =
            dialog.fontMetrics().elidedText(projectName, Qt::ElideMiddle, kLongestShownName);
        // Escaping comes after the cut, so the width is measured on the name itself and the cut
        // cannot split an escape.
        scopes << tr("Só o projeto \"%1\"").arg(escapeMnemonics(shown));
    }
    QButtonGroup* scope = addChoices(dialog, tr("Conteúdo"), scopes);
    QPushButton* cancel = dialog.addTextButton(tr("Cancelar"));
    QPushButton* next = dialog.addFilledButton(tr("Exportar..."));
    next->setDefault(true);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(next, &QPushButton::clicked, &dialog, &QDialog::accept);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    // Must stay in the order of the labels given to addChoices: id 1 is "OPML" there and Opml
    // here.
    static constexpr interchange::Format kFormats[] = {
        interchange::Format::Markdown, interchange::Format::Opml, interchange::Format::PlainText};
    ExportChoice choice;
    // checkedId() is -1 when nothing is checked, and the clamp turns that into 0, Markdown.
    choice.format = kFormats[std::clamp(formats->checkedId(), 0, 2)];
    // Without a project choice the id can never be 1, so the answer is the whole workspace.
    choice.wholeWorkspace = scope->checkedId() != 1;
    return choice;
}

std::optional<QString> QtWorkspaceDialogs::askExportPath(const QString& suggestedPath,
                                                         interchange::Format format) {
    const QString path =
        QFileDialog::getSaveFileName(m_window, tr("Exportar"), suggestedPath, formatFilter(format));
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return path;
}

WorkspaceDialogs::RecoveryAnswer QtWorkspaceDialogs::askRecoverUnsaved(const QDateTime& written) {
    // The locale is fixed to match the interface, whatever the system uses. The quotes keep "às"
    // literal, as a bare "s" in the format would be read as seconds.
    const QString when = QLocale(QLocale::Portuguese, QLocale::Brazil)
                             .toString(written, QStringLiteral("dd/MM/yyyy 'às' HH:mm"));
    const int choice = askChoice(
        m_window, QStringLiteral("recoveryDialog"), tr("Alterações não salvas"),
        tr("Recuperar alterações não salvas de %1?").arg(when), {tr("Descartar")}, tr("Recuperar"));
    // "Descartar" is 0 and the filled "Recuperar" is 1. Dismissal (-1) is neither, so it becomes
    // Later rather than a decision to discard.
    switch (choice) {
    case 0:
        return RecoveryAnswer::Discard;
    case 1:
        return RecoveryAnswer::Recover;
    default:
        return RecoveryAnswer::Later;
    }
}

// Several files can be picked at once, and the list is empty when the user cancels.
QStringList QtWorkspaceDialogs::askImportPaths(const QString& currentPath) {
    return QFileDialog::getOpenFileNames(
        m_window, tr("Importar"), QFileInfo(currentPath).absolutePath(),
        tr("Markdown, OPML ou texto (*.md *.markdown *.opml *.txt)"));
}

void QtWorkspaceDialogs::explainFailure(const QString& title, const QString& message) {
    tell(m_window, QStringLiteral("failureDialog"), title, message);
}

} // namespace quillbox
