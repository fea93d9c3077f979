/*
 * Lists the kept versions of the workspace, opens one on a second page, and brings records or the
 * whole workspace back from it. The content of a version arrives in a callback, which first checks
 * that it is still wanted. VersionView asks for a restore by signal; bringBack or
 * bringBackWorkspace then runs a VersionRestore on the controller's document and passes the
 * outcome to tell, which shows it. The last outcome that went through is kept, and close uses it
 * to lead the main screen to what came back.
 */
#include "features/history/history_screen.h"

#include "features/history/restore_questions.h"
#include "ui/list_row_delegate.h"
#include "ui/scrim_dialog.h"
#include "ui/theme.h"
#include "ui/widget_style.h"
#include "workspace/workspace_controller.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace quillbox {

namespace {

constexpr int kVersionRowHeight = 54;
constexpr int kCardRadius = 16;

// A version: when, the device and where it came from, and below it what changed.
class VersionDelegate : public ListRowDelegate {
public:
    explicit VersionDelegate(QObject* parent) : ListRowDelegate(kVersionRowHeight, parent) {}

    // Both lines share one text rectangle, the first aligned to its top and the summary to its
    // bottom: a row of 54 pixels less 6 above and below leaves 42 for the two.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const Theme& theme = Theme::current();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        paintChosen(*painter, option, QRectF(option.rect).adjusted(2, 2, -2, -2), 8);
        const QRect text = option.rect.adjusted(14, 6, -14, -6);
        QFont when = option.font;
        when.setPixelSize(14);
        when.setWeight(QFont::DemiBold);
        painter->setFont(when);
        painter->setPen(theme.bodyText);
        const QString whenText = index.data(VersionHistoryModel::WhenRole).toString();
        painter->drawText(text, Qt::AlignLeft | Qt::AlignTop, whenText);
        QStringList extra;
        const QString device = index.data(VersionHistoryModel::DeviceRole).toString();
        if (!device.isEmpty()) {
            extra << device;
        }
        const auto origin =
            static_cast<KeptVersion::Origin>(index.data(VersionHistoryModel::OriginRole).toInt());
        QFont small = option.font;
        small.setPixelSize(12);
        const int whenWidth = QFontMetrics(when).horizontalAdvance(whenText);
        if (!extra.isEmpty()) {
            painter->setFont(small);
            painter->setPen(theme.smallText);
            painter->drawText(text.adjusted(whenWidth + 12, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                              extra.join(QStringLiteral(" · ")));
        }
        if (origin != KeptVersion::Origin::Saved) {
            // A badge for versions that came from elsewhere.
            const QString badge = VersionHistoryModel::originText(origin);
            // The badge gets 8 pixels of room on each side, so a text 50 wide makes a pill 66
            // wide, set against the right edge. Its radius of 9 is half its height, which rounds
            // the ends.
            const int width = QFontMetrics(small).horizontalAdvance(badge) + 16;
            const QRectF pill(text.right() - width, text.top(), width, 18);
            painter->setPen(Qt::NoPen);
            painter->setBrush(withAlpha(
                origin == KeptVersion::Origin::ConflictCopy ? theme.warning : theme.secondary,
                0.22));
            painter->drawRoundedRect(pill, 9, 9);
            painter->setFont(small);
            painter->setPen(theme.bodyText);
            painter->drawText(pill, Qt::AlignCenter, badge);
        }
        QString summary = index.data(VersionHistoryModel::SummaryRole).toString();
        painter->setFont(small);
        // The pen is chosen while summary is still empty, because the next step puts the ellipsis
        // in it; after that a row without a summary could not be told from the others.
        painter->setPen(summary.isEmpty() ? faded(theme.smallText, 0.6) : theme.smallText);
        if (summary.isEmpty()) {
            summary = QStringLiteral("…");
        }
        painter->drawText(text, Qt::AlignLeft | Qt::AlignBottom,
                          QFontMetrics(small).elidedText(summary, Qt::ElideRight, text.width()));
        painter->restore();
    }
};

} // namespace

// Without questions given, the screen makes its own RestoreDialogs and m_questions refers to them;
// otherwise it refers to the caller's object, which must outlive the screen. The initializers
// depend on the order the members are declared in: m_dialogs before m_questions, and m_versions
// before m_model, which is built from it.
HistoryScreen::HistoryScreen(WorkspaceController& controller,
                             std::unique_ptr<KeptVersions> versions, QWidget* parent,
                             RestoreQuestions* questions)
    : QWidget(parent), m_controller(controller),
      m_dialogs(questions ? nullptr : std::make_unique<RestoreDialogs>()),
      m_questions(questions ? *questions : *m_dialogs), m_versions(std::move(versions)),
      m_model(*m_versions) {
    setObjectName(QStringLiteral("historyScreen"));
    setAccessibleName(tr("Histórico"));
    setAttribute(Qt::WA_NoSystemBackground);
    setPalette(Theme::current().palette());

    buildHeading();
    buildPages();
    buildStatus();
    layOut();
    connectParts();
    if (parent) {
        // The screen sets its own geometry, so it watches the parent's resizes to keep covering
        // it.
        parent->installEventFilter(this);
    }
    connect(qApp, &QApplication::focusChanged, this, &HistoryScreen::onFocusChanged);
    hide();
}

// The parts stay made in this order: Tab goes through widgets in the order they were made.
void HistoryScreen::buildHeading() {
    m_heading = new QLabel(tr("Histórico"), this);
    m_heading->setObjectName(QStringLiteral("historyHeading"));
    setPixelFont(m_heading, 20, QFont::DemiBold);
    m_back = new QPushButton(tr("Voltar à lista"), this);
    m_back->setObjectName(QStringLiteral("historyBack"));
    ScrimDialog::makeText(m_back);
    m_back->hide();
    m_close = new QPushButton(tr("Fechar histórico"), this);
    m_close->setObjectName(QStringLiteral("historyClose"));
    ScrimDialog::makeText(m_close);
}

// The list of versions (with its hint and the room they take) and the open version, one
// page at a time.
void HistoryScreen::buildPages() {
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("versionList"));
    m_list->setAccessibleName(tr("Versões guardadas, da mais nova à mais antiga"));
    m_list->setModel(&m_model);
    m_list->setItemDelegate(new VersionDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_empty = new QLabel(tr("Buscando as versões guardadas..."), this);
    m_empty->setObjectName(QStringLiteral("historyEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    auto* listPage = new QWidget(this);
    auto* listColumn = new QVBoxLayout(listPage);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->addWidget(m_empty);
    listColumn->addWidget(m_list, 1);
    listColumn->addWidget(
        new QLabel(tr("↑ ↓ escolhem uma versão, Enter a abre, Esc fecha o histórico"), listPage));
    m_use = new QLabel(listPage);
    m_use->setObjectName(QStringLiteral("historyStoreUse"));
    m_use->setWordWrap(true);
    m_use->hide();
    listColumn->addWidget(m_use);

    m_view = new VersionView(this);
    m_pages = new QStackedWidget(this);
    // The order of the pages matters: open and backToList go to the list by its index 0.
    m_pages->addWidget(listPage);
    m_pages->addWidget(m_view);
}

// What a restore did, under the pages.
void HistoryScreen::buildStatus() {
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("historyStatus"));
    m_status->setAccessibleName(tr("Resultado"));
    m_status->setWordWrap(true);
    m_status->hide();
}

void HistoryScreen::layOut() {
    auto* top = new QHBoxLayout;
    top->addWidget(m_heading);
    top->addStretch(1);
    top->addWidget(m_back);
    top->addWidget(m_close);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(56, 40, 56, 36);
    column->setSpacing(12);
    column->addLayout(top);
    column->addWidget(m_pages, 1);
    column->addWidget(m_status);
}

void HistoryScreen::connectParts() {
    connect(&m_model, &VersionHistoryModel::listed, this, [this] {
        const bool any = m_model.rowCount() > 0;
        m_empty->setText(tr("Nenhuma versão guardada ainda: cada salvamento guarda uma."));
        m_empty->setVisible(!any);
        if (any) {
            m_list->setCurrentIndex(m_model.index(0));
        }
    });
    connect(m_list, &QListView::activated, this,
            [this](const QModelIndex& index) { openVersion(index.row()); });
    connect(m_view, &VersionView::restoreRequested, this, &HistoryScreen::bringBack);
    connect(m_view, &VersionView::restoreWorkspaceRequested, this,
            &HistoryScreen::bringBackWorkspace);
    connect(m_back, &QPushButton::clicked, this, &HistoryScreen::backToList);
    connect(m_close, &QPushButton::clicked, this, &HistoryScreen::close);
}

// The connection to qApp would otherwise last until the QObject base is destroyed, and
// onFocusChanged would read m_lastFocus after it is gone.
HistoryScreen::~HistoryScreen() {
    // Children give up the keyboard as they go, after this destructor.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    if (parentWidget()) {
        parentWidget()->removeEventFilter(this);
    }
}

// The geometry is set before showing, so the screen does not appear at an old size. The list is
// focused only once its page is current, since a widget on a hidden page cannot hold the keyboard.
void HistoryScreen::open() {
    place();
    show();
    raise();
    m_model.reload();
    m_versions->use(this, [this](KeptVersionsUse use) { showUse(use); });
    m_pages->setCurrentIndex(0);
    m_list->setFocus(Qt::ShortcutFocusReason);
}

namespace {

// "12 KB", "11,6 MB", "1 GB": the figures as a Brazilian user reads them.
QString sizeText(qint64 bytes) {
    constexpr qint64 kKilobyte = 1024;
    constexpr qint64 kMegabyte = kKilobyte * 1024;
    constexpr qint64 kGigabyte = kMegabyte * 1024;
    if (bytes < kMegabyte) {
        return QCoreApplication::translate("HistoryScreen", "%1 KB")
            .arg((bytes + kKilobyte - 1) / kKilobyte);
    }
    if (bytes >= kGigabyte && bytes % kGigabyte == 0) {
        return QCoreApplication::translate("HistoryScreen", "%1 GB").arg(bytes / kGigabyte);
    }
    const double megabytes = static_cast<double>(bytes) / static_cast<double>(kMegabyte);
    return QString::number(megabytes, 'f', megabytes < 10.0 ? 1 : 0)
               .replace(QLatin1Char('.'), QLatin1Char(',')) +
           QCoreApplication::translate("HistoryScreen", " MB");
}

} // namespace

void HistoryScreen::showUse(const KeptVersionsUse& use) {
    const QString text =
        tr("As versões guardadas ocupam %1 de %2 no disco; as mais antigas saem primeiro. "
           "O limite fica em %3.")
            .arg(sizeText(use.used), sizeText(use.limit),
                 QString::fromLatin1(VersionStore::kSettingsFileName));
    m_use->setText(text);
    m_use->setAccessibleName(text);
    m_use->show();
}

bool HistoryScreen::showsVersion() const {
    return m_pages->currentWidget() == m_view;
}

// Remembers the row asked for and has the model read the version; the page changes only in the
// callback, once the content is there. A version that cannot be read leaves the list in place with
// a message.
void HistoryScreen::openVersion(int row) {
    const KeptVersion* kept = m_model.version(row);
    if (!kept) {
        return;
    }
    m_openRow = row;
    const QString label = VersionHistoryModel::whenText(kept->keptAtMs);
    m_model.open(row, [this, row, label](VersionHistoryModel::Opened opened) {
        // A late answer is dropped. If row 3 is opened and then row 5, the answer for 3 finds
        // m_openRow at 5; backToList sets it to -1, which no row equals; and a closed screen is
        // not visible.
        if (row != m_openRow || !isVisible()) {
            return;
        }
        if (!opened.content) {
            tell({RestoreOutcome::Status::Missing,
                  tr("Esta versão não pôde ser lida: ela não está mais guardada ou está "
                     "danificada."),
                  {},
                  {}});
            return;
        }
        // The newest version comes first, so row + 1 is the one before this; when there is none,
        // firstVersionSummary gives the text. The summary has to be made before opened is moved
        // into the view.
        const QString summary =
            m_model.version(row + 1) ? summaryOf(*opened.changes) : firstVersionSummary();
        m_view->showVersion(std::move(opened), label, summary);
        m_pages->setCurrentWidget(m_view);
        m_back->show();
        m_view->focusFirst();
    });
}

void HistoryScreen::backToList() {
    m_openRow = -1;
    m_pages->setCurrentIndex(0);
    m_back->hide();
    m_list->setFocus(Qt::OtherFocusReason);
}

// Hiding comes first: onFocusChanged leaves the keyboard alone once the screen is not visible. The
// ids are then looked up again, since what was brought back may have been undone meanwhile: a task
// that is gone leads to its project, and a project that is gone leads nowhere.
void HistoryScreen::close() {
    hide();
    if (m_lastDone.status == RestoreOutcome::Status::Done) {
        const int index = m_controller.document().projectIndexOf(m_lastDone.projectId);
        if (index >= 0 && !m_lastDone.taskId.empty() &&
            m_controller.document().findTask(m_lastDone.taskId).first) {
            m_controller.navigation().openTask(index, m_lastDone.taskId);
        } else if (index >= 0) {
            m_controller.document().selectProject(index);
        }
    }
    emit closed();
}

void HistoryScreen::bringBack(VersionView::Target target, const std::string& id) {
    const LoadedWorkspace* content = m_view->content();
    if (!content) {
        return;
    }
    // Ends the typing still being grouped, so the restore becomes a step of its own in the
    // history.
    m_controller.document().history().endTypingGroup();
    VersionRestore restore(m_controller.document(), *content, m_view->label());
    const auto run = [&](std::optional<ClashAnswer> answer) {
        switch (target) {
        case VersionView::Target::Project:
            return restore.project(id, answer);
        case VersionView::Target::Task:
            return restore.task(id, answer);
        case VersionView::Target::Note:
            return restore.note(id, answer);
        }
        return RestoreOutcome{};
    };
    // The first try carries no answer. Only when it reports a clash is the question asked, and the
    // same restore is run again with the answer; without one, the method ends with no message.
    RestoreOutcome outcome = run(std::nullopt);
    if (outcome.status == RestoreOutcome::Status::Clash) {
        const std::optional<ClashAnswer> answer = m_questions.askClash(this, outcome.message);
        if (!answer) {
            return;
        }
        outcome = run(answer);
    }
    tell(outcome);
}

void HistoryScreen::bringBackWorkspace() {
    const LoadedWorkspace* content = m_view->content();
    if (!content || !m_questions.confirmWorkspace(this, m_view->label())) {
        return;
    }
    m_controller.document().history().endTypingGroup();
    tell(VersionRestore(m_controller.document(), *content, m_view->label()).workspace());
}

void HistoryScreen::tell(const RestoreOutcome& outcome) {
    QString text = outcome.message;
    if (outcome.status == RestoreOutcome::Status::Done) {
        // Only a step that went through replaces m_lastDone, so a later failure does not make
        // close forget it. The hint about Ctrl+Z is added only when the message does not already
        // end with it.
        m_lastDone = outcome;
        if (!text.endsWith(tr("Ctrl+Z desfaz."))) {
            text += QLatin1Char(' ') + tr("Ctrl+Z desfaz.");
        }
    }
    m_status->setText(text);
    m_status->setAccessibleDescription(text);
    m_status->show();
    QAccessibleEvent event(m_status, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

void HistoryScreen::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (showsVersion()) {
            backToList();
        } else {
            close();
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

void HistoryScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintPageBackground(painter, rect());
    paintCard(painter, QRectF(rect()).adjusted(32.5, 24.5, -32.5, -20.5), kCardRadius,
              Theme::current().divider);
}

bool HistoryScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) {
        place();
    }
    return QWidget::eventFilter(watched, event);
}

// With no widget focused, as when another program is in front, nothing happens. A widget inside
// the screen is remembered; one outside it in the same window has to give the keyboard back. A
// dialog in a window of its own keeps it, so it can be answered.
void HistoryScreen::onFocusChanged(QWidget*, QWidget* now) {
    if (!now || !isVisible()) {
        return;
    }
    if (isAncestorOf(now)) {
        m_lastFocus = now;
        return;
    }
    if (now->window() == window() && m_lastFocus) {
        QPointer<QWidget> back = m_lastFocus;
        // Waits for the event loop, so the focus change being reported ends first. By then the
        // widget may be deleted, which QPointer shows as null, or hidden with its page, and is
        // then left alone. The timer is tied to this and does not fire after the screen is
        // destroyed.
        QTimer::singleShot(0, this, [back] {
            if (back && back->isVisible()) {
                back->setFocus(Qt::OtherFocusReason);
            }
        });
    }
}

void HistoryScreen::place() {
    if (QWidget* host = parentWidget()) {
        setGeometry(host->rect());
    }
}

} // namespace quillbox
