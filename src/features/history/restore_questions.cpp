/*
 * Puts the restore questions to the user as modal dialogs and turns the button pressed into a
 * return value. Each call builds its own ScrimDialog on the stack, blocks in exec() until the user
 * is done, and keeps nothing afterwards. Leaving without a choice counts as no: askClash returns
 * an empty optional and confirmWorkspace returns false.
 */
#include "features/history/restore_questions.h"

#include "ui/scrim_dialog.h"
#include "ui/widget_style.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillbox {

namespace {

QLabel* addText(ScrimDialog& dialog, const QString& text) {
    auto* label = new QLabel(text, dialog.card());
    label->setWordWrap(true);
    setPixelFont(label, 14);
    dialog.contentLayout()->addWidget(label);
    return label;
}

} // namespace

std::optional<ClashAnswer> RestoreDialogs::askClash(QWidget* parent, const QString& question) {
    ScrimDialog dialog(parent);
    dialog.setWindowTitle(QObject::tr("Trazer de volta"));
    addText(dialog, question + QStringLiteral(" ") +
                        QObject::tr("Substituir pela desta versão, ou manter as duas (a desta "
                                    "versão como cópia)? Ctrl+Z desfaz qualquer das duas."));
    QPushButton* cancel = dialog.addTextButton(QObject::tr("Cancelar"));
    QPushButton* both = dialog.addTextButton(QObject::tr("Manter as duas"));
    QPushButton* replace = dialog.addFilledButton(QObject::tr("Substituir"));
    // Stays empty unless one of the two lambdas below sets it, so cancelling gives the caller
    // nullopt. They capture by reference, which holds because exec() returns before these locals
    // go.
    std::optional<ClashAnswer> answer;
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(both, &QPushButton::clicked, &dialog, [&] {
        answer = ClashAnswer::KeepBoth;
        dialog.accept();
    });
    QObject::connect(replace, &QPushButton::clicked, &dialog, [&] {
        answer = ClashAnswer::Replace;
        dialog.accept();
    });
    // Keeping both loses nothing, so it is what Enter does.
    dialog.setDefaultButton(both);
    dialog.exec();
    return answer;
}

bool RestoreDialogs::confirmWorkspace(QWidget* parent, const QString& label) {
    ScrimDialog dialog(parent);
    dialog.setWindowTitle(QObject::tr("Restaurar o workspace inteiro"));
    addText(dialog, QObject::tr("Todo o workspace volta a ser como estava em %1. O conteúdo de "
                                "agora continua no histórico, e Ctrl+Z o traz de volta.")
                        .arg(label));
    QPushButton* cancel = dialog.addTextButton(QObject::tr("Cancelar"));
    QPushButton* restore = dialog.addFilledButton(QObject::tr("Restaurar"));
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(restore, &QPushButton::clicked, &dialog, &QDialog::accept);
    // Enter lands on Cancel here, unlike in askClash, since accepting replaces the content of the
    // whole workspace.
    dialog.setDefaultButton(cancel);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace quillbox
