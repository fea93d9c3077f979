/*
 * Builds the project sidebar (header, list, footer) and connects it to the workspace: selecting a
 * row goes straight to the document, while renaming, deleting and adding go through the
 * controller. Colours and tinted icons are set by hooks that the build methods register with
 * onTheme(); each hook runs once on registration and again at every theme change. The list paints
 * itself from the model, so for it a repaint is enough. The width shown is worked out from two
 * stored values, a preferred width and a limit set from outside.
 */
#include "features/projects/sidebar.h"

#include "features/projects/project_list_accessible.h"
#include "features/projects/project_list_view.h"
#include "ui/accessible_role.h"
#include "ui/divider.h"
#include "ui/elided_label.h"
#include "ui/icon_button.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/widget_style.h"
#include "workspace/workspace_controller.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quillbox {

namespace {

const QString kProductHost = QStringLiteral(QUILLBOX_PRODUCT_HOST);
const QString kMakerHost = QStringLiteral(QUILLBOX_MAKER_HOST);

constexpr int kHeaderIconSize = 18;
constexpr int kWorkspaceIconSize = 20;
constexpr int kHintIconSize = 16;
constexpr int kLinkIconSize = 14;

// The footer's keyboard hints: icon, the keys, and what they do.
struct Hint {
    const char* icon;
    QString keys;
    QString description;
};

// Built anew on each call, so the texts follow the translation installed at that time. addHints()
// and prepareIcons() share this list, which keeps the prepared icons in step with the hints shown.
std::vector<Hint> footerHints() {
    return {
        {"key_return", QStringLiteral("Enter"), Sidebar::tr("nova tarefa abaixo")},
        {"key_tab", QStringLiteral("Tab/Shift+Tab"), Sidebar::tr("indentar/desindentar")},
        {"key_backspace", QStringLiteral("Shift+Backspace"), Sidebar::tr("remover tarefa")},
        {"arrows_up_down", QStringLiteral("↑/↓"), Sidebar::tr("navegar entre tarefas")},
        {"save", QStringLiteral("Cmd/Ctrl+S"), Sidebar::tr("salvar")},
    };
}

// The footer's two links.
struct Link {
    const char* objectName;
    const char* icon;
    QString label;
    QString host;
};

// The host is used twice, as part of the visible label and as the address opened on a click, so
// the two can't drift apart.
std::vector<Link> footerLinks() {
    return {
        {"productLink", "globe", Sidebar::tr("App · ") + kProductHost, kProductHost},
        {"makerLink", "info", Sidebar::tr("About · ") + kMakerHost, kMakerHost},
    };
}

// Sidebar text is coloured in both text roles.
void colorText(QWidget* widget, const QColor& color) {
    setTextColor(widget, color, {QPalette::WindowText, QPalette::ButtonText});
}

void setIconPixmap(QLabel* label, const QString& name, const QColor& color, int size) {
    const qreal ratio = label->devicePixelRatioF();
    // The pixmap is rendered in device pixels and then told its ratio: size 16 at 1.5 gives 24
    // pixels that still take up 16 logical ones. Without the ratio it would be laid out at 24 and
    // overflow its fixed-size label.
    QPixmap pixmap = icons::pixmap(name, color, qRound(size * ratio));
    pixmap.setDevicePixelRatio(ratio);
    label->setPixmap(pixmap);
}

QLabel* makeIconLabel(int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFixedSize(size, size);
    return label;
}

// An underlined label that acts on a left click.
class LinkLabel : public QLabel {
public:
    LinkLabel(const QString& text, std::function<void()> onClick, QWidget* parent)
        : QLabel(text, parent), m_onClick(std::move(onClick)) {
        setTextFormat(Qt::PlainText);
        setCursor(Qt::PointingHandCursor);
        // Reachable from the keyboard and by name, like any link.
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(text);
        setAccessibleRole(this, QAccessible::Link);
        QFont f = font();
        f.setPixelSize(12);
        f.setUnderline(true);
        setFont(f);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Letting go outside the label cancels the click, as with a button.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            m_onClick();
        }
    }
    void keyPressEvent(QKeyEvent* event) override {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            m_onClick();
            event->accept();
            return;
        default:
            QLabel::keyPressEvent(event);
        }
    }
    void paintEvent(QPaintEvent* event) override {
        QLabel::paintEvent(event);
        // The label lays its text out on its first paint and asks, from inside that paint, to
        // be painted again: what it just painted is already the laid-out text.
        QCoreApplication::removePostedEvents(this, QEvent::UpdateLater);
        if (hasFocus()) {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            // Drawn after the label's own painting so the ring lies on top; the 0.75 inset is half
            // the pen's width and keeps the stroke inside the widget.
            painter.setPen(QPen(Theme::current().primary, 1.5));
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 3, 3);
        }
    }

private:
    std::function<void()> m_onClick;
};

// One keyboard hint of the footer: icon, the keys, and what they do.
class HintRow : public QWidget {
public:
    // The icon and colours are not set here. The row has no picture until applyTheme() runs, which
    // addHints() arranges through onTheme() right after creating it.
    HintRow(const QString& icon, const QString& keyLabel, const QString& description,
            QWidget* parent)
        : QWidget(parent), m_iconName(icon) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        m_icon = makeIconLabel(kHintIconSize, this);
        m_key = new QLabel(keyLabel, this);
        m_key->setTextFormat(Qt::PlainText);
        setPixelFont(m_key, 12, QFont::DemiBold);
        // One line each, so the hints keep one rhythm at any sidebar width: a description
        // that does not fit is cut with an ellipsis and shown whole in its tooltip.
        m_description = new ElidedLabel(this);
        m_description->setObjectName(QStringLiteral("hintDescription"));
        m_description->setFullText(description);
        setPixelFont(m_description, 12, QFont::Normal);
        row->addWidget(m_icon, 0, Qt::AlignVCenter);
        row->addWidget(m_key, 0, Qt::AlignVCenter);
        // Only the description stretches, so it is the part that gives way when the sidebar gets
        // narrow.
        row->addWidget(m_description, 1);
    }

    void applyTheme(const Theme& theme) {
        setIconPixmap(m_icon, m_iconName, theme.smallText, kHintIconSize);
        colorText(m_key, theme.bodyText);
        colorText(m_description, theme.smallText);
    }

private:
    QString m_iconName;
    QLabel* m_icon = nullptr;
    QLabel* m_key = nullptr;
    ElidedLabel* m_description = nullptr;
};

} // namespace

void openAbout(const QString& host, const std::function<bool(const QUrl&)>& opener) {
    QString address = host.trimmed();
    if (!address.contains(QStringLiteral("://"))) {
        address.prepend(QStringLiteral("https://"));
    }
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty()) {
        return;
    }
    // A caller may pass its own opener, which then receives the checked URL instead of the
    // desktop; an empty function selects the desktop's default handler.
    std::function<bool(const QUrl&)> open = opener;
    if (!open) {
        open = [](const QUrl& u) { return QDesktopServices::openUrl(u); };
    }
    // Qt has a single way of asking; a refused first request is simply asked once more.
    if (!open(url)) {
        open(url);
    }
}

void Sidebar::setPreferredWidth(int width) {
    // Clamping comes before the comparison, so asking for more than kMaxWidth while already there
    // changes nothing and emits nothing.
    width = std::clamp(width, kMinWidth, kMaxWidth);
    if (width == m_preferredWidth) {
        return;
    }
    m_preferredWidth = width;
    applyWidth();
    // The signal carries the preferred width, which can be larger than the width shown while a
    // limit is in force.
    emit widthChanged(width);
}

void Sidebar::setWidthLimit(int limit) {
    // The preferred width is left untouched, so the sidebar returns to it once the limit is raised
    // again. No signal is sent, since the preference has not changed.
    m_widthLimit = limit;
    applyWidth();
}

void Sidebar::applyWidth() {
    // The minimum is applied last and wins: with a limit below kMinWidth the sidebar still takes
    // kMinWidth.
    const int width = std::max(kMinWidth, std::min(m_preferredWidth, m_widthLimit));
    // A fixed width is an equal minimum and maximum, so both are compared; an unchanged width then
    // causes no new layout.
    if (width != minimumWidth() || width != maximumWidth()) {
        setFixedWidth(width);
    }
}

Sidebar::Sidebar(WorkspaceController& controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    setObjectName(QStringLiteral("sidebar"));
    setFixedWidth(kWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);

    auto* column = new QVBoxLayout(this);
    // The right-most pixel is the border painted by paintEvent.
    column->setContentsMargins(0, 0, 1, 0);
    column->setSpacing(0);
    // The header has to be built before the connections below, because buildHeader() creates the
    // two buttons they use.
    column->addWidget(buildHeader());
    column->addWidget(new Divider(Qt::Horizontal, this));

    installProjectListAccessibility();
    m_list = new ProjectListView(this);
    m_list->setObjectName(QStringLiteral("projectList"));
    m_list->setAccessibleName(tr("Projetos"));
    m_list->setModel(controller.document().projectModel());
    column->addWidget(m_list, 1);
    column->addWidget(new Divider(Qt::Horizontal, this));
    column->addWidget(buildFooter());

    connect(m_renameWorkspace, &QToolButton::clicked, &m_controller,
            &WorkspaceController::renameWorkspace);
    connect(m_addProject, &QToolButton::clicked, &m_controller, &WorkspaceController::addProject);
    // The row number is passed on unchanged here and in the next two connections, so a row of the
    // list must mean the same project to the document and the controller.
    connect(m_list, &ProjectListView::selectRequested, &m_controller.document(),
            &WorkspaceDocument::selectProject);
    connect(m_list, &ProjectListView::renameRequested, &m_controller,
            &WorkspaceController::promptRenameProject);
    connect(m_list, &ProjectListView::deleteRequested, &m_controller,
            &WorkspaceController::promptDeleteProject);

    connect(&m_controller.document(), &WorkspaceDocument::workspaceNameChanged, this,
            &Sidebar::refreshWorkspaceName);
    // A row repaints through the model when its own figure or name changes, or when rows come
    // and go; an edit that changes neither (a typed letter, a moved row) leaves the list
    // alone. These cover the rarer changes of the whole list.
    for (auto signal : {&WorkspaceDocument::selectionChanged, &WorkspaceDocument::loadingChanged}) {
        // The loop's braced list needs a single element type, so a signal can join it only if its
        // member pointer type matches that of the others.
        connect(&m_controller.document(), signal, this, &Sidebar::refreshProjects);
    }
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, &Sidebar::applyTheme);

    // The signal reports later changes only; the name already in the document has to be fetched
    // once here.
    refreshWorkspaceName();
}

// The workspace's name and its two buttons.
QWidget* Sidebar::buildHeader() {
    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 14, 8, 12);
    headerRow->setSpacing(8);
    QLabel* headerIcon = makeIconLabel(kWorkspaceIconSize, header);
    m_workspaceName = new ElidedLabel(header);
    m_workspaceName->setObjectName(QStringLiteral("workspaceName"));
    setPixelFont(m_workspaceName, 15, QFont::DemiBold);
    m_renameWorkspace = makeToolButton(QStringLiteral("renameWorkspaceButton"),
                                       tr("Renomear workspace"), kHeaderIconSize, header);
    m_addProject = makeToolButton(QStringLiteral("addProjectButton"), tr("Novo projeto"),
                                  kHeaderIconSize, header);
    headerRow->addWidget(headerIcon);
    // The name takes the spare width and is cut when there is too little, so the buttons keep
    // their place at the right edge.
    headerRow->addWidget(m_workspaceName, 1);
    headerRow->addWidget(m_renameWorkspace);
    headerRow->addWidget(m_addProject);
    onTheme([this, headerIcon](const Theme& theme) {
        setIconPixmap(headerIcon, QStringLiteral("folder"), theme.primary, kWorkspaceIconSize);
        colorText(m_workspaceName, theme.bodyText);
        m_renameWorkspace->setIcon(icons::icon(QStringLiteral("edit"), theme.mediumText));
        m_addProject->setIcon(icons::icon(QStringLiteral("add"), theme.mediumText));
    });
    return header;
}

// Keyboard hints and the two links.
QWidget* Sidebar::buildFooter() {
    auto* footer = new QWidget(this);
    auto* footerColumn = new QVBoxLayout(footer);
    footerColumn->setContentsMargins(16, 12, 16, 14);
    footerColumn->setSpacing(6);
    auto* caption = new QLabel(tr("Atalhos"), footer);
    caption->setObjectName(QStringLiteral("shortcutsCaption"));
    setPixelFont(caption, 11, QFont::DemiBold);
    footerColumn->addWidget(caption);

    onTheme([caption](const Theme& theme) { colorText(caption, theme.smallText); });
    addHints(footer, footerColumn);
    footerColumn->addSpacing(6);
    addLinks(footer, footerColumn);
    return footer;
}

void Sidebar::addHints(QWidget* footer, QVBoxLayout* footerColumn) {
    for (const Hint& hint : footerHints()) {
        auto* row =
            new HintRow(QString::fromLatin1(hint.icon), hint.keys, hint.description, footer);
        footerColumn->addWidget(row);
        // The hook captures the row's pointer, not `hint`, which belongs to a temporary list that
        // is gone after the loop.
        onTheme([row](const Theme& theme) { row->applyTheme(theme); });
    }
}

void Sidebar::addLinks(QWidget* footer, QVBoxLayout* footerColumn) {
    for (const Link& link : footerLinks()) {
        auto* row = new QWidget(footer);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(8);
        QLabel* icon = makeIconLabel(kLinkIconSize, row);
        // Copied because the click handler outlives `link`, whose list ends with the loop; the
        // icon's name below is copied for the same reason.
        const QString host = link.host;
        auto* label = new LinkLabel(
            link.label, [host] { openAbout(host); }, row);
        label->setObjectName(QString::fromLatin1(link.objectName));
        rowLayout->addWidget(icon);
        rowLayout->addWidget(label);
        // The stretch takes up the rest of the row, so the label stays as wide as its text and
        // neither the clickable area nor the focus ring runs across the footer.
        rowLayout->addStretch();
        footerColumn->addWidget(row);
        const QString iconName = QString::fromLatin1(link.icon);
        onTheme([icon, label, iconName](const Theme& theme) {
            setIconPixmap(icon, iconName, theme.smallText, kLinkIconSize);
            colorText(label, theme.smallText);
        });
    }
}

void Sidebar::prepareIcons(const Theme& theme, qreal ratio) {
    // Rounds as setIconPixmap() does, so both arrive at the same pixel size: 14 at a ratio of 1.25
    // is 17.5 and becomes 18.
    const auto pixels = [ratio](int size) { return qRound(size * ratio); };
    // Names, tints and sizes repeat those used by the header's and footer's hooks. A change there
    // has to be made here too, or what is prepared is no longer what gets shown.
    icons::prepare(QStringLiteral("folder"), theme.primary, pixels(kWorkspaceIconSize));
    icons::prepare(QStringLiteral("edit"), theme.mediumText, pixels(kHeaderIconSize));
    icons::prepare(QStringLiteral("add"), theme.mediumText, pixels(kHeaderIconSize));
    for (const Hint& hint : footerHints()) {
        icons::prepare(QString::fromLatin1(hint.icon), theme.smallText, pixels(kHintIconSize));
    }
    for (const Link& link : footerLinks()) {
        icons::prepare(QString::fromLatin1(link.icon), theme.smallText, pixels(kLinkIconSize));
    }
}

// The hook runs at once, so the widgets it touches must exist before this call. It is then kept as
// long as the sidebar, which means a widget captured by pointer must not be deleted earlier.
void Sidebar::onTheme(std::function<void(const Theme&)> apply) {
    apply(Theme::current());
    m_themeHooks.push_back(std::move(apply));
}

void Sidebar::applyTheme() {
    const Theme& theme = Theme::current();
    for (const auto& apply : m_themeHooks) {
        apply(theme);
    }
    // The hooks cover the child widgets only. The border and the list's rows read the current
    // theme while painting, so they need a repaint of their own.
    update();
    m_list->viewport()->update();
}

void Sidebar::refreshWorkspaceName() {
    m_workspaceName->setFullText(m_controller.document().workspaceName());
}

void Sidebar::refreshProjects() {
    m_list->viewport()->update();
}

bool Sidebar::event(QEvent* event) {
    // The base class handles the event first, so the backdrop sees its outcome; the backdrop does
    // not influence the returned result.
    const bool handled = QWidget::event(event);
    m_backdrop.afterEvent(*this, *event);
    return handled;
}

void Sidebar::paintEvent(QPaintEvent* event) {
    // The backdrop goes first and the border on top of it. The border fills the last pixel column,
    // which the layout keeps free with its right margin of 1, so no child covers it.
    m_backdrop.paint(*this, *event);
    QPainter painter(this);
    painter.fillRect(QRect(width() - 1, 0, 1, height()), Theme::current().divider);
}

} // namespace quillbox
