#include "app/qt_workspace_dialogs.h"

#include "widgets/scrim_dialog.h"

#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace quillbox {

namespace {

const QString kFilter = QStringLiteral("Quillbox DB (*.qbxdb)");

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
    layout->addWidget(field);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), &dialog);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAutoDefault(false);
    ScrimDialog::makeText(cancel);
    auto* save = new QPushButton(QStringLiteral("Salvar"), &dialog);
    save->setObjectName(QStringLiteral("saveButton"));
    save->setAutoDefault(false);
    ScrimDialog::makeFilled(save);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    layout->addLayout(buttons);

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
    field->selectAll();
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return result;
}

std::optional<QString> QtWorkspaceDialogs::askWorkspaceName(const QString& current) {
    return askName(m_window, QStringLiteral("Renomear workspace"), current);
}

std::optional<QString> QtWorkspaceDialogs::askNewDatabasePath() {
    const QString start = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                          QStringLiteral("/myworkspace.qbxdb");
    const QString path = QFileDialog::getSaveFileName(m_window, QString(), start, kFilter);
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return path;
}

std::optional<QString> QtWorkspaceDialogs::askOpenDatabasePath() {
    const QString path = QFileDialog::getOpenFileName(m_window, QString(), QString(), kFilter);
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return path;
}

} // namespace quillbox
