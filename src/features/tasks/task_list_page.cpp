// The main screen's assembly: header, sidebar, content card, statistics, notes panel and
// search field; its commands and keys are in task_list_page_keys.cpp. Just over 600 lines
// because each part is built and refreshed here, side by side: the painted ones are units of
// their own (content_card, stat_chip, sidebar_grip) and the builders are small named parts.

#include "features/tasks/task_list_page.h"

#include "features/notes/note_canvas.h"
#include "features/notes/notes_panel.h"
#include "features/projects/project_list_view.h"
#include "features/projects/sidebar.h"
#include "features/tasks/content_card.h"
#include "features/tasks/dropped_files.h"
#include "features/tasks/header_bar.h"
#include "features/tasks/outline_view.h"
#include "features/tasks/project_search_panel.h"
#include "features/tasks/sidebar_grip.h"
#include "features/tasks/stat_chip.h"
#include "features/tasks/task_row_style.h"
#include "ui/accessible_role.h"
#include "ui/cached_paint.h"
#include "ui/divider.h"
#include "ui/elided_label.h"
#include "ui/focus_ring.h"
#include "ui/font_warm_up.h"
#include "ui/icon_button.h"
#include "ui/loading_spinner.h"
#include "ui/theme.h"
#include "ui/widget_style.h"

#include <QApplication>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace quillbox {

namespace {

// Left and right inset of the card's contents.
constexpr int kCardInsetX = 20;
// Rows whose titles are laid out ahead of the screen's first paint: more than a tall window
// shows.
constexpr int kWarmedRows = 60;

// The first rows' titles, laid out on another thread while the screen is built, so the
// fallback fonts for their characters are chosen by the time the outline paints them.
void warmFontsForFirstRows(const QAbstractItemModel& rows) {
    QStringList titles;
    const int count = std::min(rows.rowCount(), kWarmedRows);
    titles.reserve(count);
    for (int row = 0; row < count; ++row) {
        titles.append(rows.index(row, 0).data(Qt::DisplayRole).toString());
    }
    font_warm_up::startLayouts(TaskRowStyle::fromTheme(Theme::current()).font, titles);
}

} // namespace

TaskListPage::TaskListPage(WorkspaceController& controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    setObjectName(QStringLiteral("taskListPage"));
    // The page itself is given the focus while loading (nothing else can hold it then), so
    // that the screen-wide keys work from the first moment. It never takes it on a click: a
    // click on a button that takes no focus would hand it to the page and out of the row.
    setFocusPolicy(Qt::NoFocus);
    setAcceptDrops(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_header = new HeaderBar(m_controller, this);
    layout->addWidget(m_header);
    connect(m_header, &HeaderBar::historyRequested, this, &TaskListPage::openHistory);

    m_body = new QStackedWidget(this);
    auto* loading = new QWidget(m_body);
    auto* loadingLayout = new QVBoxLayout(loading);
    m_spinner = new LoadingSpinner(loading);
    m_spinner->setObjectName(QStringLiteral("loadingIndicator"));
    loadingLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_body->addWidget(loading);
    layout->addWidget(m_body, 1);

    installShortcuts();

    WorkspaceController* c = &m_controller;
    connect(&c->document(), &WorkspaceDocument::loadingChanged, this,
            &TaskListPage::onLoadingChanged);
    connect(&c->document(), &WorkspaceDocument::projectsChanged, this, &TaskListPage::refresh);
    connect(&c->document(), &WorkspaceDocument::selectionChanged, this, &TaskListPage::refresh);
    connect(&c->document(), &WorkspaceDocument::outlineChanged, this,
            &TaskListPage::refreshFiguresAfterFrame);
    connect(&c->document(), &WorkspaceDocument::workspaceNameChanged, this, &TaskListPage::refresh);
    connect(&c->document(), &WorkspaceDocument::notesChanged, this, &TaskListPage::refresh);
    connect(c, &WorkspaceController::viewModeChanged, this, &TaskListPage::syncViewMode);
    connect(c->navigation().visibleOutline(), &VisibleOutlineModel::viewStateChanged, this,
            &TaskListPage::syncOutlineViewState);
    // Another project, by whatever means: the keyboard goes to its outline.
    connect(&c->document(), &WorkspaceDocument::selectionChanged, this,
            &TaskListPage::focusOutlineSoon);
    // Rows may come and go without a title change (a removed task, a reset outline).
    OutlineModel* model = c->document().outlineModel();
    connect(model, &QAbstractItemModel::rowsInserted, this,
            &TaskListPage::refreshFiguresAfterFrame);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &TaskListPage::refreshFiguresAfterFrame);
    // Another outline altogether: its figures come with it, not a frame after the old ones.
    connect(model, &QAbstractItemModel::modelReset, this, &TaskListPage::refreshFigures);
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, &TaskListPage::applyTheme);

    onLoadingChanged();
}

void TaskListPage::prepareFirstLook(const Theme& theme, qreal ratio) {
    HeaderBar::prepareAppIcon(ratio);
    Sidebar::prepareIcons(theme, ratio);
}

// Moves the keyboard when the selected project differs from m_focusedProjectId, the last one it
// was moved for. A selectionChanged that names the same project again thus leaves the caret alone.
// While loading, the id is not even recorded; onLoadingChanged does that when it places the focus
// itself.
void TaskListPage::focusOutlineSoon() {
    const std::string project = m_controller.document().selectedProjectId();
    if (m_controller.document().isLoading() || project == m_focusedProjectId) {
        return; // the same outline: the keyboard stays where it is
    }
    m_focusedProjectId = project;
    // After the change that selected the project has finished (a command's own focus
    // request, queued later, still wins).
    QTimer::singleShot(0, this, [this] {
        // Everything is tested again because a new load may have begun, or the page been hidden,
        // since the timer was set. With the page as the timer's context, the call is dropped if
        // the page is destroyed first.
        if (m_outline && !m_controller.document().isLoading() && isVisible()) {
            m_outline->focusStart();
        }
    });
}

// Moves the selection by step places in the project list. With three projects and index 2
// selected, a step of 1 gives 3 and is refused; from index 0 a step of -1 gives -1 and is refused
// too. The size is cast to int so that the comparison stays signed.
void TaskListPage::selectProjectBy(int step) {
    const int next = m_controller.document().selectedIndex() + step;
    if (next < 0 || next >= static_cast<int>(m_controller.document().projects().size())) {
        return; // no wrap
    }
    m_controller.document().selectProject(next);
}

void TaskListPage::openSearch() {
    if (!m_searchField) {
        return;
    }
    // Shown before it is given the focus, since a hidden widget cannot take the keyboard at once.
    // Selecting the old text lets the next keystroke replace it.
    m_searchField->show();
    m_searchField->setFocus(Qt::ShortcutFocusReason);
    m_searchField->selectAll();
}

void TaskListPage::clearSearch() {
    if (!m_searchField) {
        return;
    }
    // Read before the field is hidden, because hiding a focused widget takes its focus away and
    // the answer would then be false. The keyboard is moved to the outline only if it was in the
    // field; a search cleared from elsewhere leaves it where it is.
    const bool inField = m_searchField->hasFocus();
    // Emptying the field fires textChanged, which hands the empty query to the controller. The
    // editor's row is asked for after this, so that it refers to the outline without the search.
    m_searchField->clear();
    m_searchField->hide();
    if (inField && m_outline) {
        const int row = m_outline->editorRow();
        if (row >= 0) {
            m_outline->focusRow(row);
        } else {
            m_outline->focusStart();
        }
    }
}

// Watches the search field, on which buildContent installs this filter. Returning true keeps the
// key from the line edit; other keys go on to it and edit the query as usual.
bool TaskListPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_searchField && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            clearSearch();
            return true;
        }
        if ((key->key() == Qt::Key_Down || key->key() == Qt::Key_Return ||
             key->key() == Qt::Key_Enter) &&
            m_outline) {
            // The first match (ancestors shown for it are dimmed and skipped).
            auto* model = m_outline->model();
            // If rows 0 and 1 are dimmed ancestors and row 2 is a match, row 2 gets the keyboard.
            // With no undimmed row the loop ends without moving the focus, and the key is still
            // consumed, so the user stays in the field.
            for (int row = 0; row < model->rowCount(); ++row) {
                if (!model->index(row, 0).data(VisibleOutlineModel::DimmedRole).toBool()) {
                    m_outline->focusRow(row);
                    break;
                }
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TaskListPage::syncOutlineViewState() {
    if (!m_content) {
        return;
    }
    const VisibleOutlineModel* visible = m_controller.navigation().visibleOutline();
    const bool hide = visible->hideCompleted();
    m_hideDoneButton->setIconName(hide ? QStringLiteral("eye") : QStringLiteral("eye_off"));
    m_hideDoneButton->setToolTip(hide ? tr("Mostrar concluídas") : tr("Ocultar concluídas"));
    if (visible->query().isEmpty() && m_searchField->isVisible() && !m_searchField->hasFocus() &&
        !m_searchField->text().isEmpty()) {
        // Another project left the search.
        m_searchField->clear();
        m_searchField->hide();
    }
    refresh();
}

void TaskListPage::buildContent() {
    m_content = new QWidget(m_body);
    auto* row = new QHBoxLayout(m_content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    buildSidebar(row);
    QVBoxLayout* cardLayout = buildCard(row);
    buildCardHeader(cardLayout);
    buildProjectSearch(cardLayout);
    buildStatsStrip(cardLayout);
    buildCardBody(cardLayout);
    m_body->addWidget(m_content);
}

// The sidebar at the left of the content, with its divider and the grip that resizes it.
void TaskListPage::buildSidebar(QHBoxLayout* row) {
    m_sidebar = new Sidebar(m_controller, m_content);
    m_sidebar->setBackdrop([this](QPainter& painter) {
        paintPageBackground(painter, QRect(-m_sidebar->mapTo(this, QPoint()), size()));
    });
    if (m_sidebarWidth > 0) {
        m_sidebar->setPreferredWidth(m_sidebarWidth);
    }
    connect(m_sidebar, &Sidebar::widthChanged, this, [this](int width) {
        m_sidebarWidth = width;
        emit sidebarWidthChanged(width);
    });
    row->addWidget(m_sidebar);
    connect(m_sidebar->projectList(), &ProjectListView::openRequested, this,
            &TaskListPage::focusOutlineNow);
    m_divider = new Divider(Qt::Vertical, m_content);
    m_divider->setObjectName(QStringLiteral("sidebarDivider"));
    row->addWidget(m_divider);
    new SidebarGrip(m_divider, m_sidebar, m_content);
}

// The card that holds the project on the right of the sidebar; gives the card's layout.
QVBoxLayout* TaskListPage::buildCard(QHBoxLayout* row) {
    auto* area = new CardArea(m_content);
    m_cardArea = area;
    auto* areaLayout = new QVBoxLayout(m_cardArea);
    areaLayout->setSpacing(0);
    row->addWidget(m_cardArea, 1);

    m_card = new CardFrame(m_cardArea);
    m_card->setObjectName(QStringLiteral("contentCard"));
    area->setCard(m_card);
    areaLayout->addWidget(m_card);
    auto* cardLayout = new QVBoxLayout(m_card);
    cardLayout->setContentsMargins(1, 1, 1, 1);
    cardLayout->setSpacing(0);
    return cardLayout;
}

// Card header: project name and progress line at the left, the two buttons at the right.
void TaskListPage::buildCardHeader(QVBoxLayout* cardLayout) {
    m_cardHeader = new CardHeaderBand(m_card);
    m_cardHeader->setObjectName(QStringLiteral("cardHeader"));
    auto* headerRow = new QHBoxLayout(m_cardHeader);
    headerRow->setContentsMargins(kCardInsetX, 12, 12, 13);
    headerRow->setSpacing(4);
    buildHeaderTexts(headerRow);
    buildHeaderButtons(headerRow);
    cardLayout->addWidget(m_cardHeader);
}

// The project's name, its progress line and, while zoomed, the path to the zoomed task.
void TaskListPage::buildHeaderTexts(QHBoxLayout* headerRow) {
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_projectName = new ElidedLabel(m_cardHeader);
    m_projectName->setObjectName(QStringLiteral("projectName"));
    m_projectName->setFont(sizedFont(font(), 16, QFont::DemiBold));
    m_projectName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // A project name keeps to one line even if it holds line breaks.
    m_projectName->setLineBreaksAsSpaces(true);
    m_progressLine = new ElidedLabel(m_cardHeader);
    m_progressLine->setObjectName(QStringLiteral("progressLine"));
    m_progressLine->setFont(sizedFont(font(), 11));
    m_progressLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // While zoomed: the path from the project to the zoomed task, each part a link.
    m_breadcrumb = new QLabel(m_cardHeader);
    m_breadcrumb->setObjectName(QStringLiteral("breadcrumb"));
    m_breadcrumb->setFont(sizedFont(font(), 11));
    m_breadcrumb->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_breadcrumb->setTextFormat(Qt::RichText);
    m_breadcrumb->hide();
    connect(m_breadcrumb, &QLabel::linkActivated, this, [this](const QString& link) {
        // "#" is the project: the whole outline.
        m_controller.navigation().zoomInto(link == QLatin1String("#") ? std::string()
                                                                      : link.toStdString());
        if (m_outline) {
            m_outline->focusStart();
        }
    });
    // The labels and the figures paint their own ground: a new text or figure repaints only
    // itself, not the card and the band beneath it.
    for (ElidedLabel* label : {m_projectName, m_progressLine}) {
        label->setBackdrop([this, label](QPainter& painter) {
            // The band's gradient is drawn once per size and theme, then copied from.
            const Theme& theme = Theme::current();
            const QString key = QStringLiteral("headerband:%1:%2:%3:%4:%5")
                                    .arg(theme.dark)
                                    .arg(theme.surface.rgba())
                                    .arg(theme.primary.rgba())
                                    .arg(theme.secondary.rgba())
                                    .arg(theme.divider.rgba());
            const QRect band(-label->mapTo(m_cardHeader, QPoint()), m_cardHeader->size());
            paintCached(painter, band, key, [](QPainter& p, const QRect& area) {
                p.fillRect(area, Theme::current().surface);
                CardHeaderBand::paintBand(p, QRectF(area));
            });
        });
    }
    texts->addWidget(m_projectName);
    texts->addWidget(m_progressLine);
    texts->addWidget(m_breadcrumb);
    headerRow->addLayout(texts, 1);
}

// The notes and new-task buttons, the search field and the button that hides done tasks.
void TaskListPage::buildHeaderButtons(QHBoxLayout* headerRow) {
    m_notesButton = new IconButton(QStringLiteral("note_outline"), QString(), m_cardHeader);
    m_notesButton->setObjectName(QStringLiteral("notesButton"));
    connect(m_notesButton, &QToolButton::clicked, this,
            [this] { m_controller.toggleNotesPanel(); });
    m_addTaskButton =
        new IconButton(QStringLiteral("add_task"), tr("Nova tarefa neste projeto"), m_cardHeader);
    m_addTaskButton->setObjectName(QStringLiteral("addTaskButton"));
    connect(m_addTaskButton, &QToolButton::clicked, this, [this] { m_controller.addTask(); });
    m_searchField = new QLineEdit(m_cardHeader);
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setPlaceholderText(tr("Buscar tarefas..."));
    m_searchField->setAccessibleName(tr("Buscar neste projeto"));
    m_searchField->setMaximumWidth(260);
    m_searchField->hide();
    enableClearButtonSoon(m_searchField, tr("Limpar busca"));
    m_searchField->installEventFilter(this);
    connect(m_searchField, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_controller.navigation().setSearchQuery(text); });
    m_hideDoneButton =
        new IconButton(QStringLiteral("eye_off"), tr("Ocultar concluídas"), m_cardHeader);
    m_hideDoneButton->setObjectName(QStringLiteral("hideCompletedButton"));
    connect(m_hideDoneButton, &QToolButton::clicked, this,
            [this] { m_controller.navigation().toggleHideCompleted(); });
    headerRow->addWidget(m_searchField, 0, Qt::AlignVCenter);
    headerRow->addWidget(m_hideDoneButton, 0, Qt::AlignVCenter);
    headerRow->addWidget(m_notesButton, 0, Qt::AlignVCenter);
    headerRow->addWidget(m_addTaskButton, 0, Qt::AlignVCenter);
}

void TaskListPage::buildProjectSearch(QVBoxLayout* cardLayout) {
    m_projectSearch = new ProjectSearchPanel(m_controller, m_card);
    m_projectSearch->setObjectName(QStringLiteral("projectSearch"));
    cardLayout->addWidget(m_projectSearch);
    connect(m_projectSearch, &ProjectSearchPanel::closed, this, [this](bool taskOpened) {
        OutlineView* view = m_outline;
        if (!view || view->editor()->hasFocus()) {
            return;
        }
        if (taskOpened) {
            focusOutlineSoon();
        } else if (view->editorRow() >= 0) {
            // Nothing chosen: back to the task the keyboard was in.
            view->focusRow(view->editorRow());
        } else {
            view->focusStart();
        }
    });
}

void TaskListPage::buildStatsStrip(QVBoxLayout* cardLayout) {
    m_statsStrip = new QWidget(m_card);
    m_statsStrip->setObjectName(QStringLiteral("statsStrip"));
    auto* chips = new QHBoxLayout(m_statsStrip);
    chips->setContentsMargins(kCardInsetX, 12, kCardInsetX, 4);
    chips->setSpacing(0);
    m_totalChip = new StatChip(tr("Total"), false, m_statsStrip);
    m_doneChip = new StatChip(tr("Concluídas"), false, m_statsStrip);
    m_pendingChip = new StatChip(tr("Pendentes"), false, m_statsStrip);
    m_percentChip = new StatChip(tr("Progresso"), true, m_statsStrip);
    for (StatChip* chip : {m_totalChip, m_doneChip, m_pendingChip, m_percentChip}) {
        chip->setBackdrop([chip](QPainter& painter) {
            painter.fillRect(chip->rect(), Theme::current().surface);
        });
    }
    chips->addWidget(m_totalChip);
    chips->addSpacing(8);
    chips->addWidget(m_doneChip);
    chips->addSpacing(8);
    chips->addWidget(m_pendingChip);
    chips->addStretch(1);
    chips->addWidget(m_percentChip);
    cardLayout->addWidget(m_statsStrip);
}

// The notes panel (when shown) above the outline, which takes the rest.
void TaskListPage::buildCardBody(QVBoxLayout* cardLayout) {
    m_cardBody = new QWidget(m_card);
    m_cardBody->setObjectName(QStringLiteral("cardBody"));
    auto* bodyLayout = new QVBoxLayout(m_cardBody);
    // Clear of the card's rounded bottom corners.
    bodyLayout->setContentsMargins(0, 0, 0, kContentCardRadius - 2);
    bodyLayout->setSpacing(0);
    m_outline = new OutlineView(m_controller, m_cardBody);
    new FocusRing(m_outline);
    m_outline->setObjectName(QStringLiteral("outline"));
    connect(m_outline, &OutlineView::clearSearchRequested, this, [this] {
        m_searchField->clear();
        m_searchField->hide();
    });
    bodyLayout->addWidget(m_outline, 1);
    cardLayout->addWidget(m_cardBody, 1);
}

// Works before and after the content is built: the width is kept for buildContent and also given
// to a sidebar that already exists.
void TaskListPage::setSidebarWidth(int width) {
    m_sidebarWidth = width;
    if (m_sidebar) {
        m_sidebar->setPreferredWidth(width);
    }
}

void TaskListPage::onLoadingChanged() {
    if (m_controller.document().isLoading()) {
        m_body->setCurrentIndex(0);
        return;
    }
    const bool firstShown = !m_content;
    if (firstShown) {
        warmFontsForFirstRows(*m_controller.navigation().visibleOutline());
        buildContent();
    }
    const bool pageHadFocus = hasFocus() || !QApplication::focusWidget();
    m_body->setCurrentWidget(m_content);
    syncViewMode();
    refresh();
    applyTheme();
    // The keyboard goes to the outline: its first task, or the empty outline where Enter
    // starts the first task.
    m_focusedProjectId = m_controller.document().selectedProjectId();
    if (pageHadFocus && isVisible()) {
        m_outline->focusStart();
    }
    if (firstShown) {
        // The new widgets' polish and the layouts that the margins, the figures and the scroll
        // bar set above ask for, done now: the screen's first frame is painted at its final
        // look and geometry, not painted again a moment later. So are the repaints that each
        // widget asked for when shown, which would otherwise come after that frame and paint
        // the whole screen a second time.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::PolishRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
    }
}

// Places the focus on the first show only. Show events also come when a window is restored, and by
// then the keyboard must stay where the user left it.
void TaskListPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_focusPlaced) {
        return;
    }
    m_focusPlaced = true;
    // A fresh screen (also after a database switch) takes the keyboard, so the screen-wide
    // keys work before anything was clicked.
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !isAncestorOf(focus)) {
        if (m_outline && !m_controller.document().isLoading()) {
            m_outline->focusStart();
        } else {
            // Setting the focus from code works despite the NoFocus policy, which bars only clicks
            // and Tab. When loading ends, onLoadingChanged finds the focus here and passes it on
            // to the outline.
            setFocus(Qt::OtherFocusReason);
        }
    }
}

void TaskListPage::refresh() {
    refreshCardHeader();
    refreshFigures();
}

void TaskListPage::refreshCardHeader() {
    if (!m_content || m_controller.document().isLoading()) {
        return;
    }
    const auto& projects = m_controller.document().projects();
    const auto index = static_cast<std::size_t>(m_controller.document().selectedIndex());
    if (index >= projects.size()) {
        return;
    }
    const QString project = QString::fromStdString(projects[index].name);
    const std::vector<const Task*> path = m_controller.navigation().visibleOutline()->zoomPath();
    if (path.empty()) {
        m_projectName->setFullText(project);
        m_breadcrumb->hide();
        m_progressLine->show();
        return;
    }
    // Zoomed: the task is the title line, and the way back replaces the progress line.
    m_projectName->setFullText(QString::fromStdString(path.back()->title));
    const QString separator = QStringLiteral(" › ");
    QString crumbs = QStringLiteral("<a href=\"#\">%1</a>").arg(project.toHtmlEscaped());
    for (const Task* task : path) {
        crumbs += separator + QStringLiteral("<a href=\"%1\">%2</a>")
                                  .arg(QString::fromStdString(task->id),
                                       QString::fromStdString(task->title).toHtmlEscaped());
    }
    m_breadcrumb->setText(crumbs);
    m_progressLine->hide();
    m_breadcrumb->show();
}

namespace {

// Posted below Qt's own update requests (Qt::LowEventPriority), so it is handled once the
// frame they paint has gone to the screen.
const QEvent::Type kFiguresDue = static_cast<QEvent::Type>(QEvent::registerEventType());
constexpr int kAfterFramePriority = Qt::LowEventPriority - 1;

} // namespace

void TaskListPage::refreshFiguresAfterFrame() {
    if (std::exchange(m_figuresDue, true)) {
        return;
    }
    QCoreApplication::postEvent(this, new QEvent(kFiguresDue), kAfterFramePriority);
}

bool TaskListPage::event(QEvent* event) {
    if (event->type() == kFiguresDue) {
        if (std::exchange(m_figuresDue, false)) {
            refreshFigures();
        }
        return true;
    }
    return QWidget::event(event);
}

void TaskListPage::refreshFigures() {
    m_figuresDue = false; // what was due is done now
    if (!m_content || m_controller.document().isLoading()) {
        return;
    }
    const Progress p = m_controller.navigation().shownProgress();
    if (p.total == 0) {
        m_progressLine->setFullText(tr("Nenhuma tarefa ainda. Pressione Enter para começar."));
    } else {
        m_progressLine->setFullText(tr("%1 de %2 tarefas concluídas").arg(p.done).arg(p.total));
        m_totalChip->setValue(QString::number(p.total));
        m_doneChip->setValue(QString::number(p.done));
        m_pendingChip->setValue(QString::number(p.pending()));
        m_percentChip->setValue(QString::number(p.percent()) + QLatin1Char('%'));
    }
    m_statsStrip->setVisible(p.total > 0);
}

// Applies focus mode and the notes setting to the widgets. Both are read from the controller
// rather than passed in, so calling it again without a change does no harm.
void TaskListPage::syncViewMode() {
    if (!m_content) {
        return;
    }
    const bool focus = m_controller.focusMode();
    m_sidebar->setVisible(!focus);
    m_divider->setVisible(!focus);
    const int side = focus ? kFocusCardMarginX : kCardMarginX;
    m_cardArea->layout()->setContentsMargins(side, kCardMarginY, side, kCardMarginY);

    const bool notes = m_controller.showNotes();
    m_notesButton->setIconName(notes ? QStringLiteral("note_filled")
                                     : QStringLiteral("note_outline"));
    m_notesButton->setToolTip(notes ? tr("Ocultar notas do projeto")
                                    : tr("Mostrar notas do projeto"));
    syncNotesPanel();
}

// The panel exists only while notes are shown, and m_notesPanel records which it is. A repeated
// call in the same state matches neither branch, so a change of focus mode does not rebuild an
// open panel.
void TaskListPage::syncNotesPanel() {
    const bool show = m_controller.showNotes();
    if (show && !m_notesPanel) {
        auto* panel = new NotesPanel(m_controller, m_cardBody);
        m_notesPanel = panel;
        m_noteCanvas = panel->canvas();
        m_notesRow = new QHBoxLayout;
        m_notesRow->setContentsMargins(kCardInsetX, 10, kCardInsetX, 8);
        m_notesRow->addWidget(panel);
        new FocusRing(panel, FocusRing::Scope::Within);
        static_cast<QVBoxLayout*>(m_cardBody->layout())->insertLayout(0, m_notesRow);
        panel->show();
    } else if (!show && m_notesPanel) {
        // A fresh panel next time: nothing of this one (open palettes, scroll) survives.
        QWidget* panel = m_notesPanel;
        // Both pointers are reset before the panel is hidden, so that code run by the hiding no
        // longer finds it.
        m_notesPanel = nullptr;
        m_noteCanvas = nullptr;
        // Deleting the row's layout takes it out of the card body but leaves the panel alone, as a
        // layout does not own its widgets. The panel vanishes at once through hide and is
        // destroyed from the event loop, after any of its handlers still running has returned.
        delete m_notesRow;
        panel->hide();
        panel->deleteLater();
    }
}

// Label colours are set explicitly and must be renewed after a theme change; for the other widgets
// a repaint is requested. Before the content exists there are no labels to colour, and
// onLoadingChanged calls this again once they are there.
void TaskListPage::applyTheme() {
    const Theme& theme = Theme::current();
    if (m_content) {
        setTextColor(m_projectName, theme.bodyText);
        setTextColor(m_progressLine, faded(theme.smallText, 0.70));
    }
    update();
    // Painted parts read the theme when they paint.
    for (QWidget* w : findChildren<QWidget*>()) {
        w->update();
    }
}

void TaskListPage::paintEvent(QPaintEvent* /*event*/) {
    // The diagonal two-colour background that the transparent header bar lies on.
    QPainter painter(this);
    paintPageBackground(painter, rect());
}

// Accepting here is what makes Qt send the later move and drop events. Drags without usable files,
// or during loading, are left unaccepted.
void TaskListPage::dragEnterEvent(QDragEnterEvent* event) {
    if (!m_controller.document().isLoading() && !droppedFiles(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

// The test is repeated because a load can begin while the drag is still over the page.
void TaskListPage::dragMoveEvent(QDragMoveEvent* event) {
    if (!m_controller.document().isLoading() && !droppedFiles(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void TaskListPage::dropEvent(QDropEvent* event) {
    const DroppedFiles files = droppedFiles(event->mimeData());
    if (files.isEmpty() || m_controller.document().isLoading()) {
        return;
    }
    event->acceptProposedAction();
    // Once the drop has returned to the program it came from: opening a workspace replaces
    // this whole screen, and an import may tell of a failure in a dialog.
    QPointer<WorkspaceController> controller(&m_controller);
    QTimer::singleShot(0, this, [controller, files] {
        if (!controller) {
            return;
        }
        if (!files.workspace.isEmpty()) {
            controller->session().openDatabaseAt(files.workspace);
        } else {
            controller->exchange().importFiles(files.imports);
        }
    });
}

} // namespace quillbox
