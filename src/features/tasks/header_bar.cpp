/*
 * Builds the bar above the content: a centred title, notices and command buttons at the right, and
 * a second row for a file that could not be read. The constructor makes the parts, lays them out,
 * connects the signals, and then colours and fills them. Clicks go to the controller, its session,
 * its exchange object or the undo stack, or leave as signals. What the bar shows comes back
 * separately: view mode, session status and theme changes lead to refresh(), which reads the
 * current state again. Commands that may replace the screen are put off until the click or menu
 * has finished.
 */
#include "features/tasks/header_bar.h"

#include "ui/cached_paint.h"
#include "ui/icon_button.h"
#include "ui/icons.h"
#include "ui/notice_button.h"
#include "ui/theme.h"
#include "ui/widget_style.h"
#include "workspace/workspace_controller.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

namespace quillbox {

namespace {

constexpr int kAppIconSize = 28;
const QString kAppIconPath = QStringLiteral(":/icons/quillbox_icon_128.png");
// Names the picture in the cache. prepareAppIcon() and applyTheme() must use the same size, ratio
// and key, or the prepared picture is not the one asked for. The theme is not part of the key
// because the icon looks the same in both.
const QString kAppIconKey = QStringLiteral("header-app-icon");

// The program's icon at the header's size: read whole and scaled down smoothly.
QImage appIconImage(qreal ratio) {
    QImage image(kAppIconPath);
    // Scaled to device pixels: at ratio 2 the picture is 56 by 56, at 1.5 it is 42 by 42.
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                .scaled(QSize(kAppIconSize, kAppIconSize) * ratio, Qt::KeepAspectRatio,
                        Qt::SmoothTransformation);
    // Makes those pixels count as 28 logical units again. Without it, a picture of 56 pixels would
    // be too large for the label, which is fixed at 28.
    image.setDevicePixelRatio(ratio);
    return image;
}

// Carried as data by the menu actions and compared in runMenuEntry(), so the choice does not
// depend on the translated text. A new entry needs its value in both places.
const QString kOpenEntry = QStringLiteral("open");
const QString kNewEntry = QStringLiteral("new");
const QString kImportEntry = QStringLiteral("import");
const QString kExportEntry = QStringLiteral("export");
const QString kHistoryEntry = QStringLiteral("history");

} // namespace

// The build steps must come before layOut(), which places the widgets they create, and before
// applyTheme() and refresh(), which use them without null checks.
HeaderBar::HeaderBar(WorkspaceController& controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    setObjectName(QStringLiteral("headerBar"));
    setFixedHeight(kHeight);
    QWidget* title = buildTitle();
    buildNotices();
    buildHistoryButtons();
    buildWorkspaceMenu();
    buildViewButtons();
    layOut(title);

    connect(&m_controller, &WorkspaceController::viewModeChanged, this, &HeaderBar::refresh);
    connect(&m_controller.session(), &FileSession::statusChanged, this, &HeaderBar::refresh);
    // Both are needed: applyTheme() renews colours and tinted pictures, while the sun or moon on
    // the theme button is chosen in refresh().
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, [this] {
        applyTheme();
        refresh();
    });
    applyTheme();
    refresh();
}

// The application icon and two lines, centred over the whole bar.
QWidget* HeaderBar::buildTitle() {
    auto* titleBox = new QWidget(this);
    auto* titleLayout = new QHBoxLayout(titleBox);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->setSpacing(10);
    m_appIcon = new QLabel(titleBox);
    m_appIcon->setObjectName(QStringLiteral("appIcon"));
    m_appIcon->setFixedSize(kAppIconSize, kAppIconSize);
    // The version macro must be a string literal, as it is joined to the text at compile time.
    m_appIcon->setToolTip(QStringLiteral("Quillbox " QUILLBOX_VERSION));
    titleLayout->addWidget(m_appIcon);
    auto* lines = new QVBoxLayout;
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    m_title = new QLabel(QStringLiteral("Quillbox"), titleBox);
    m_title->setFont(sizedFont(font(), 16, QFont::DemiBold));
    m_subtitle = new QLabel(tr("Plain-text task outliner"), titleBox);
    m_subtitle->setFont(sizedFont(font(), 11));
    lines->addWidget(m_title);
    lines->addWidget(m_subtitle);
    titleLayout->addLayout(lines);
    return titleBox;
}

void HeaderBar::buildNotices() {
    // Save-failure notice, left of the buttons; its tooltip tells what went wrong.
    m_saveWarning = new QWidget(this);
    m_saveWarning->setObjectName(QStringLiteral("saveWarning"));
    auto* warningLayout = new QHBoxLayout(m_saveWarning);
    warningLayout->setContentsMargins(0, 0, 8, 0);
    warningLayout->setSpacing(6);
    m_saveWarningIcon = new QLabel(m_saveWarning);
    m_saveWarningText = new QLabel(tr("Não foi possível salvar"), m_saveWarning);
    m_saveWarningText->setFont(sizedFont(font(), 10, QFont::DemiBold));
    warningLayout->addWidget(m_saveWarningIcon);
    warningLayout->addWidget(m_saveWarningText);
    m_saveWarning->hide();

    m_fileNotice = new NoticeButton(this);
    m_fileNotice->setObjectName(QStringLiteral("fileNotice"));
    m_fileNotice->hide();
    // The click only informs the session. The button is hidden by refresh(), once the session's
    // notice text is empty.
    connect(m_fileNotice, &QToolButton::clicked, this,
            [this] { m_controller.session().dismissFileNotice(); });

    // The file could not be read: said at once, so the empty screen is not taken for lost work.
    m_unreadable = new QWidget(this);
    m_unreadable->setObjectName(QStringLiteral("unreadableNotice"));
    auto* unreadableLayout = new QHBoxLayout(m_unreadable);
    unreadableLayout->setContentsMargins(0, 0, 0, 6);
    unreadableLayout->setSpacing(6);
    m_unreadableText = new QLabel(m_unreadable);
    m_unreadableText->setObjectName(QStringLiteral("unreadableText"));
    // The text comes from the session at run time. As plain text, characters such as < are shown
    // as they are and not taken for markup.
    m_unreadableText->setTextFormat(Qt::PlainText);
    m_unreadableText->setFont(sizedFont(font(), 10, QFont::DemiBold));
    m_openOther = new QToolButton(m_unreadable);
    m_openOther->setObjectName(QStringLiteral("openOtherButton"));
    m_openOther->setText(tr("Abrir outro..."));
    m_openOther->setCursor(Qt::PointingHandCursor);
    unreadableLayout->addStretch(1);
    unreadableLayout->addWidget(m_unreadableText);
    unreadableLayout->addWidget(m_openOther);
    unreadableLayout->addStretch(1);
    m_unreadable->hide();
    connect(m_openOther, &QToolButton::clicked, this, [this] {
        // Once the click has returned: opening replaces this whole screen.
        QPointer<HeaderBar> self(this);
        // The bar is the timer's context, so the call is dropped if the bar is destroyed first;
        // the guarded pointer checks the same. Nothing after openDatabase() may touch the bar,
        // which may be gone by then.
        QTimer::singleShot(0, this, [self] {
            if (self) {
                self->m_controller.session().openDatabase();
            }
        });
    });
}

void HeaderBar::buildHistoryButtons() {
    // Enabled while there is something to undo or redo.
    m_undoButton = new IconButton(QStringLiteral("undo"), tr("Desfazer (Ctrl+Z)"), this);
    m_undoButton->setObjectName(QStringLiteral("undoButton"));
    m_redoButton = new IconButton(QStringLiteral("redo"), tr("Refazer (Ctrl+Shift+Z)"), this);
    m_redoButton->setObjectName(QStringLiteral("redoButton"));
    QUndoStack* history = m_controller.document().undoStack();
    // The stack's signals report changes only, so the state at this moment has to be read once.
    // With an empty history, the buttons would otherwise stay enabled until the first change.
    m_undoButton->setEnabled(history->canUndo());
    m_redoButton->setEnabled(history->canRedo());
    connect(history, &QUndoStack::canUndoChanged, m_undoButton, &QWidget::setEnabled);
    connect(history, &QUndoStack::canRedoChanged, m_redoButton, &QWidget::setEnabled);
    connect(m_undoButton, &QToolButton::clicked, this,
            [this] { m_controller.document().undoStack()->undo(); });
    connect(m_redoButton, &QToolButton::clicked, this,
            [this] { m_controller.document().undoStack()->redo(); });
}

void HeaderBar::buildWorkspaceMenu() {
    m_workspaceButton = new IconButton(QStringLiteral("folder"), tr("Workspace"), this);
    m_workspaceButton->setObjectName(QStringLiteral("workspaceButton"));
    // The button is the menu's parent and so deletes it; setMenu() does not take ownership.
    m_workspaceMenu = new QMenu(m_workspaceButton);
    m_openAction = m_workspaceMenu->addAction(tr("Abrir workspace..."));
    m_openAction->setData(kOpenEntry);
    m_newAction = m_workspaceMenu->addAction(tr("Novo workspace..."));
    m_newAction->setData(kNewEntry);
    m_workspaceMenu->addSeparator();
    m_importAction = m_workspaceMenu->addAction(tr("Importar..."));
    m_importAction->setData(kImportEntry);
    m_exportAction = m_workspaceMenu->addAction(tr("Exportar..."));
    m_exportAction->setData(kExportEntry);
    m_workspaceMenu->addSeparator();
    m_historyAction = m_workspaceMenu->addAction(tr("Histórico"));
    m_historyAction->setData(kHistoryEntry);
    m_workspaceButton->setMenu(m_workspaceMenu);
    // A press opens the menu at once; the button has no action of its own.
    m_workspaceButton->setPopupMode(QToolButton::InstantPopup);
    connect(m_workspaceMenu, &QMenu::triggered, this, [this](QAction* action) {
        // Run once the menu's own event loop has ended, so the file dialog is not nested in
        // it; the command may replace this whole screen.
        const QString value = action->data().toString();
        // Only the copied text goes into the delayed call, not the action, which may be deleted
        // together with the menu before the timer fires.
        QPointer<HeaderBar> self(this);
        QTimer::singleShot(0, this, [self, value] {
            if (self) {
                self->runMenuEntry(value);
            }
        });
    });
}

void HeaderBar::buildViewButtons() {
    m_themeButton = new IconButton(QStringLiteral("sun"), tr("Alternar tema"), this);
    m_themeButton->setObjectName(QStringLiteral("themeButton"));
    // The bar only passes the request on. Its own icon changes when the theme notifier reports the
    // new theme.
    connect(m_themeButton, &QToolButton::clicked, this, &HeaderBar::themeToggleRequested);

    // The tooltip is left empty because refresh(), at the end of the constructor, sets the one
    // that fits the mode.
    m_focusButton = new IconButton(QStringLiteral("focus_outline"), QString(), this);
    m_focusButton->setObjectName(QStringLiteral("focusModeButton"));
    connect(m_focusButton, &QToolButton::clicked, this, [this] { m_controller.toggleFocusMode(); });

    m_saveButton = new IconButton(QStringLiteral("save"), tr("Salvar (\u2318S / Ctrl+S)"), this);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    connect(m_saveButton, &QToolButton::clicked, this,
            [this] { m_controller.session().forceSave(); });
}

// Notices and buttons on the right; the title centred over the whole bar.
void HeaderBar::layOut(QWidget* title) {
    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(2);
    // The stretch takes the spare room at the left, so a notice that appears grows leftwards and
    // the buttons stay where they are.
    actions->addStretch(1);
    actions->addWidget(m_fileNotice);
    actions->addWidget(m_saveWarning);
    actions->addWidget(m_undoButton);
    actions->addWidget(m_redoButton);
    actions->addWidget(m_workspaceButton);
    actions->addWidget(m_themeButton);
    actions->addWidget(m_focusButton);
    actions->addWidget(m_saveButton);

    // Equal side columns keep the title in the middle whatever the buttons take.
    auto* grid = new QGridLayout(this);
    // The bottom margin of 1 keeps the widgets off the pixel row where paintEvent() draws the
    // divider.
    grid->setContentsMargins(16, 0, 12, 1);
    grid->setHorizontalSpacing(12);
    grid->addWidget(title, 0, 1, Qt::AlignCenter);
    grid->addLayout(actions, 0, 2);
    // Columns 0 and 2 share equally what the title leaves: 700 spare units give 350 each. Column 0
    // has no widget beside the title and is there only as a counterweight to the buttons.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
    // A line of its own below the title and buttons, across the whole bar.
    grid->addWidget(m_unreadable, 1, 0, 1, 3);
    // Together with the bottom margin this makes kHeight, so the first row keeps its full height
    // when the notice row opens below it.
    grid->setRowMinimumHeight(0, kHeight - 1);
}

// A value that matches no entry does nothing. Opening or creating a workspace may replace the
// screen, so no code that uses the bar should follow these branches.
void HeaderBar::runMenuEntry(const QString& value) {
    if (value == kOpenEntry) {
        m_controller.session().openDatabase();
    } else if (value == kNewEntry) {
        m_controller.session().newDatabase();
    } else if (value == kImportEntry) {
        m_controller.exchange().importFiles();
    } else if (value == kExportEntry) {
        m_controller.exchange().exportFile();
    } else if (value == kHistoryEntry) {
        emit historyRequested();
    }
}

void HeaderBar::prepareAppIcon(qreal ratio) {
    // Worth calling before the bar is built, with the ratio it will have, since applyTheme() looks
    // for the picture from the constructor on.
    prepareCached(QSize(kAppIconSize, kAppIconSize), ratio, kAppIconKey,
                  [ratio](QPainter& painter, const QRect& /*area*/) {
                      // Copies the pixels with their transparency instead of blending them with
                      // what the target holds.
                      painter.setCompositionMode(QPainter::CompositionMode_Source);
                      painter.drawImage(QPointF(0, 0), appIconImage(ratio));
                  });
}

void HeaderBar::applyTheme() {
    const Theme& theme = Theme::current();
    const qreal ratio = devicePixelRatioF();
    QPixmap icon = takePrepared(QSize(kAppIconSize, kAppIconSize), ratio, kAppIconKey);
    // Without a prepared picture the icon is read and scaled here, so preparing it saves time but
    // is not required.
    if (icon.isNull()) {
        icon = QPixmap::fromImage(appIconImage(ratio));
    }
    m_appIcon->setPixmap(icon);
    setTextColor(m_title, theme.bodyText);
    setTextColor(m_subtitle, faded(theme.smallText, 0.70));
    setTextColor(m_saveWarningText, theme.warning);
    setTextColor(m_unreadableText, theme.warning);
    // Drawn in device pixels and then marked with the ratio: at 1.5 it is 24 pixels wide and shows
    // as 16 units.
    QPixmap warning = icons::pixmap(QStringLiteral("info"), theme.warning, qRound(16 * ratio));
    warning.setDevicePixelRatio(ratio);
    m_saveWarningIcon->setPixmap(warning);
    // The icons are drawn in the theme's text colour, so they have to be made anew for each theme.
    m_openAction->setIcon(icons::icon(QStringLiteral("folder_open"), theme.bodyText));
    m_newAction->setIcon(icons::icon(QStringLiteral("folder_new"), theme.bodyText));
    m_importAction->setIcon(icons::icon(QStringLiteral("import"), theme.bodyText));
    m_exportAction->setIcon(icons::icon(QStringLiteral("export"), theme.bodyText));
    m_historyAction->setIcon(icons::icon(QStringLiteral("undo"), theme.bodyText));
    update();
}

// Takes everything from the current state and keeps nothing between calls, so it may run at any
// time and as often as needed, once the parts exist.
void HeaderBar::refresh() {
    // The icon tells what the theme is now: a sun over the dark theme, a moon over the light.
    m_themeButton->setIconName(Theme::current().dark ? QStringLiteral("sun")
                                                     : QStringLiteral("moon"));
    const bool focus = m_controller.focusMode();
    m_focusButton->setIconName(focus ? QStringLiteral("focus_filled")
                                     : QStringLiteral("focus_outline"));
    m_focusButton->setToolTip(focus ? tr("Sair do modo foco (F11)") : tr("Modo foco (F11)"));
    const bool failed = m_controller.session().lastSaveFailed();
    // The tooltip is emptied after a successful save, so an old error text does not linger.
    m_saveWarning->setToolTip(failed ? m_controller.session().lastSaveError() : QString());
    m_saveWarning->setVisible(failed);
    const QString unreadable = m_controller.session().unreadableNotice();
    m_unreadableText->setText(unreadable);
    m_unreadable->setToolTip(m_controller.session().unreadableReason());
    m_unreadableText->setToolTip(m_controller.session().unreadableReason());
    m_unreadable->setVisible(!unreadable.isEmpty());
    // The height is fixed, so it has to follow the notice: kNoticeHeight is added while there is a
    // text and taken away when it is empty.
    setFixedHeight(unreadable.isEmpty() ? kHeight : kHeight + kNoticeHeight);
    const QString& notice = m_controller.session().fileNotice();
    m_fileNotice->setNotice(notice);
    m_fileNotice->setVisible(!notice.isEmpty());
}

void HeaderBar::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    // Drawn on the last pixel row of the current height, so the line moves below the notice row
    // when that is open.
    painter.fillRect(0, height() - 1, width(), 1, Theme::current().divider);
}

} // namespace quillbox
