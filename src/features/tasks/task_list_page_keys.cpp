// The main screen's commands and keys: the one list of commands that the command palette
// shows and the screen-wide keys are bound from, and the regions that F6 moves between.
// Kept apart from the screen's assembly (task_list_page.cpp), which is long enough.

#include "features/history/history_screen.h"
#include "features/notes/note_canvas.h"
#include "features/projects/project_list_view.h"
#include "features/projects/sidebar.h"
#include "features/tasks/header_bar.h"
#include "features/tasks/outline_view.h"
#include "features/tasks/project_search_panel.h"
#include "features/tasks/task_list_page.h"
#include "ui/command_palette.h"
#include "ui/focus_ring.h"
#include "ui/icon_button.h"

#include <QApplication>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>

namespace quillbox {

// Over 80 lines: it is a table, one entry per command, and reads best in one piece.
std::vector<PaletteCommand> TaskListPage::commands() {
    using RowKey = TaskItemWidget::RowKey;
    // A key that the task row handles itself; from the palette it acts on the task the
    // keyboard came from.
    const auto rowKey = [this](RowKey key) {
        return [this, key] {
            if (m_outline) {
                m_outline->runRowKey(key);
            }
        };
    };
    const auto onOutline = [this](void (OutlineView::*command)()) {
        return [this, command] {
            if (m_outline) {
                (m_outline->*command)();
            }
        };
    };
    WorkspaceController* c = &m_controller;
    const QString inList = tr(" na lista de projetos");
    return {
        // The workspace.
        {tr("Abrir workspace..."), QString(), [c] { c->session().openDatabase(); }},
        {tr("Novo workspace..."), QString(), [c] { c->session().newDatabase(); }},
        {tr("Importar..."), QString(), [c] { c->exchange().importFiles(); }},
        {tr("Exportar..."), QString(), [c] { c->exchange().exportFile(); }},
        {tr("Histórico"),
         QStringLiteral("Ctrl+H"),
         [this] { openHistory(); },
         {Qt::CTRL | Qt::Key_H}},
        {tr("Renomear workspace"), QString(), [c] { c->renameWorkspace(); }},
        {tr("Salvar"),
         QStringLiteral("Ctrl+S"),
         [c] { c->session().forceSave(); },
         {Qt::CTRL | Qt::Key_S, Qt::META | Qt::Key_S}},
        // Held down, undo and redo step on, as in any editor. Task rows and note fields take
        // these keys themselves (ahead of their own undo) and come to the same history.
        {tr("Desfazer"),
         QStringLiteral("Ctrl+Z"),
         [c] { c->document().undoStack()->undo(); },
         {Qt::CTRL | Qt::Key_Z},
         true},
        {tr("Refazer"),
         QStringLiteral("Ctrl+Shift+Z"),
         [c] { c->document().undoStack()->redo(); },
         {Qt::CTRL | Qt::SHIFT | Qt::Key_Z, Qt::CTRL | Qt::Key_Y},
         true},
        // Projects.
        {tr("Novo projeto"), QString(), [c] { c->addProject(); }},
        {tr("Renomear projeto"), QStringLiteral("F2") + inList,
         [c] { c->promptRenameProject(c->document().selectedIndex()); }},
        {tr("Excluir projeto"), QStringLiteral("Delete") + inList,
         [c] { c->promptDeleteProject(c->document().selectedIndex()); }},
        {tr("Próximo projeto"),
         QStringLiteral("Ctrl+Page Down"),
         [this] { selectProjectBy(+1); },
         {Qt::CTRL | Qt::Key_PageDown}},
        {tr("Projeto anterior"),
         QStringLiteral("Ctrl+Page Up"),
         [this] { selectProjectBy(-1); },
         {Qt::CTRL | Qt::Key_PageUp}},
        {tr("Buscar neste projeto"),
         QStringLiteral("Ctrl+F"),
         [this] { openSearch(); },
         {Qt::CTRL | Qt::Key_F}},
        {tr("Buscar em todos os projetos"),
         QStringLiteral("Ctrl+Shift+F"),
         [this] {
             if (m_projectSearch) {
                 m_projectSearch->open();
             }
         },
         {Qt::CTRL | Qt::SHIFT | Qt::Key_F}},
        // The view.
        {tr("Alternar tema"), QString(), [this] { emit m_header->themeToggleRequested(); }},
        {tr("Modo foco"),
         QStringLiteral("F11"),
         [c] { c->toggleFocusMode(); },
         {QKeyCombination(Qt::Key_F11)}},
        {tr("Mostrar ou ocultar notas do projeto"), QString(), [c] { c->toggleNotesPanel(); }},
        {tr("Nova nota"), QString(),
         [this] {
             if (!m_controller.showNotes()) {
                 m_controller.toggleNotesPanel();
             }
             if (auto* canvas = static_cast<NoteCanvas*>(m_noteCanvas.data())) {
                 canvas->addNoteWithCaret();
             }
         }},
        {tr("Ocultar ou mostrar concluídas"),
         QStringLiteral("Ctrl+Shift+H"),
         [c] { c->navigation().toggleHideCompleted(); },
         {Qt::CTRL | Qt::SHIFT | Qt::Key_H}},
        // Shift+. is ">" on many keyboards; each spelling is the same keys.
        {tr("Dobrar ou desdobrar tudo"),
         QStringLiteral("Ctrl+Shift+."),
         [c] { c->navigation().toggleFoldAll(); },
         {Qt::CTRL | Qt::SHIFT | Qt::Key_Period, Qt::CTRL | Qt::SHIFT | Qt::Key_Greater,
          Qt::CTRL | Qt::Key_Greater}},
        {tr("Próxima região"),
         QStringLiteral("F6"),
         [this] { cycleRegion(+1); },
         {QKeyCombination(Qt::Key_F6)}},
        {tr("Região anterior"),
         QStringLiteral("Shift+F6"),
         [this] { cycleRegion(-1); },
         {Qt::SHIFT | Qt::Key_F6}},
        // The outline. Task rows take their own keys first; the bound ones reach the outline
        // from anywhere else.
        {tr("Nova tarefa no fim"), QString(), [c] { c->addTask(); }},
        {tr("Nova tarefa abaixo"), QStringLiteral("Enter"), rowKey(RowKey::AddBelow)},
        {tr("Indentar tarefa"), QStringLiteral("Tab"), rowKey(RowKey::Indent)},
        {tr("Desindentar tarefa"), QStringLiteral("Shift+Tab"), rowKey(RowKey::Outdent)},
        {tr("Concluir ou reabrir tarefa"),
         QStringLiteral("Ctrl+D"),
         onOutline(&OutlineView::toggleCurrentDone),
         {Qt::CTRL | Qt::Key_D}},
        {tr("Dobrar ou desdobrar tarefa"),
         QStringLiteral("Ctrl+."),
         onOutline(&OutlineView::toggleCurrentFold),
         {Qt::CTRL | Qt::Key_Period}},
        {tr("Mover tarefa para cima"), QStringLiteral("Alt+Shift+↑"), rowKey(RowKey::MoveUp)},
        {tr("Mover tarefa para baixo"), QStringLiteral("Alt+Shift+↓"), rowKey(RowKey::MoveDown)},
        {tr("Remover tarefa"), QStringLiteral("Shift+Backspace"), rowKey(RowKey::Remove)},
        {tr("Entrar na tarefa (zoom)"),
         QStringLiteral("Alt+→"),
         onOutline(&OutlineView::zoomIntoCurrent),
         {Qt::ALT | Qt::Key_Right}},
        {tr("Voltar um nível do zoom"),
         QStringLiteral("Alt+←"),
         onOutline(&OutlineView::zoomOut),
         {Qt::ALT | Qt::Key_Left}},
        {tr("Primeira tarefa"), QStringLiteral("Home"), rowKey(RowKey::First)},
        {tr("Última tarefa"), QStringLiteral("End"), rowKey(RowKey::Last)},
    };
}

void TaskListPage::installShortcuts() {
    m_palette = new CommandPalette(this);
    std::vector<PaletteCommand> list = commands();
    // Exact combinations on the page and everything inside it: Ctrl+Shift+S or Shift+F11
    // are other sequences and match nothing here.
    const auto bind = [this](QKeyCombination keys, const std::function<void()>& command,
                             bool repeat) {
        auto* shortcut = new QShortcut(QKeySequence(keys), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        shortcut->setAutoRepeat(repeat);
        connect(shortcut, &QShortcut::activated, this, command);
    };
    for (const PaletteCommand& command : list) {
        for (const QKeyCombination keys : command.bindings) {
            bind(keys, command.run, command.autoRepeat);
        }
    }
    bind(
        Qt::CTRL | Qt::SHIFT | Qt::Key_P, [this] { openCommandPalette(); }, false);
    m_palette->setCommands(std::move(list));

    // The header's buttons are a region of their own: reached with F6 (and Tab from there),
    // never by a click, which leaves the keyboard in the task.
    for (IconButton* button : m_header->findChildren<IconButton*>()) {
        button->setFocusPolicy(Qt::TabFocus);
        new FocusRing(button);
    }
}

void TaskListPage::openHistory() {
    if (m_controller.document().isLoading()) {
        return;
    }
    if (!m_history) {
        m_history = new HistoryScreen(
            m_controller, std::make_unique<StoredVersions>(m_controller.session().databasePath()),
            this);
        QPointer<QWidget> returnTo = QApplication::focusWidget();
        connect(m_history, &HistoryScreen::closed, this, [this, returnTo] {
            if (m_history) {
                m_history->deleteLater();
                m_history = nullptr;
            }
            setScreenKeysEnabled(true);
            // A task brought back takes the keyboard itself, a moment later.
            if (returnTo && returnTo->isVisible()) {
                returnTo->setFocus(Qt::OtherFocusReason);
            } else if (m_outline) {
                focusOutlineNow();
            }
        });
    }
    setScreenKeysEnabled(false);
    m_history->open();
}

void TaskListPage::setScreenKeysEnabled(bool enabled) {
    // Undo and redo stay: a record brought back from the history is taken back from there.
    const QList<QKeySequence> kept{QKeySequence(Qt::CTRL | Qt::Key_Z),
                                   QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
                                   QKeySequence(Qt::CTRL | Qt::Key_Y)};
    for (QShortcut* shortcut : findChildren<QShortcut*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!kept.contains(shortcut->key())) {
            shortcut->setEnabled(enabled);
        }
    }
}

void TaskListPage::openCommandPalette() {
    if (m_palette->isVisible()) {
        m_palette->dismiss();
    } else {
        m_palette->open();
    }
}

std::vector<QWidget*> TaskListPage::regions() const {
    std::vector<QWidget*> list;
    if (m_content && m_body->currentWidget() == m_content) {
        if (!m_sidebar->isHidden()) {
            list.push_back(m_sidebar->projectList());
        }
        list.push_back(m_outline);
        if (m_notesPanel && !m_notesPanel->isHidden()) {
            list.push_back(m_notesPanel);
        }
    }
    list.push_back(m_header);
    return list;
}

void TaskListPage::cycleRegion(int step) {
    const std::vector<QWidget*> list = regions();
    const int count = static_cast<int>(list.size());
    QWidget* focus = QApplication::focusWidget();
    int current = -1;
    for (int i = 0; i < count && focus; ++i) {
        if (list[i] == focus || list[i]->isAncestorOf(focus)) {
            current = i;
        }
    }
    if (current < 0 && focus && m_card && m_card->isAncestorOf(focus)) {
        // The card header's search field and buttons go with the outline they act on.
        for (int i = 0; i < count; ++i) {
            if (list[i] == m_outline) {
                current = i;
            }
        }
    }
    const int next = current < 0 ? (step > 0 ? 0 : count - 1) : (current + step + count) % count;
    enterRegion(list[static_cast<std::size_t>(next)]);
}

void TaskListPage::enterRegion(QWidget* region) {
    if (region == m_outline) {
        focusOutlineNow();
        return;
    }
    if (m_sidebar && region == m_sidebar->projectList()) {
        region->setFocus(Qt::TabFocusReason);
        return;
    }
    // The first control inside that the keyboard may reach.
    for (QWidget* w = region->nextInFocusChain(); w != region; w = w->nextInFocusChain()) {
        if (!region->isAncestorOf(w)) {
            continue;
        }
        if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled() &&
            w->isVisibleTo(region) && !w->focusProxy()) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    region->setFocus(Qt::TabFocusReason);
}

void TaskListPage::focusOutlineNow() {
    OutlineView* view = m_outline;
    if (!view) {
        return;
    }
    const int row = view->editorRow();
    if (row >= 0) {
        view->focusRow(row);
    } else {
        view->focusStart();
    }
}

} // namespace quillbox
