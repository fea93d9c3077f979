/*
 * Keeps the window's place, size and sidebar width as a small JSON object and carries them from
 * and to a QWidget. of() captures what save() writes, and applyTo() puts back what load()
 * returned. Standard exceptions end here, as an empty result from load() or false from save().
 */
#include "app/window_state.h"

#include "core/storage/atomic_file.h"
#include "core/storage/known_folders.h"
#include "core/storage/regular_file.h"

#include <QDir>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QWidget>

namespace quillbox {

namespace {

QString filePath(const KnownFolders& folders) {
    return QDir(folders.appSupportDir()).filePath(QString::fromLatin1(WindowState::kFileName));
}

} // namespace

std::optional<WindowState> WindowState::load(const KnownFolders& folders) {
    try {
        const RegularFileRead read = readRegularFile(filePath(folders), kMaxConfigBytes);
        if (read.status != RegularFileRead::Status::Read) {
            return std::nullopt;
        }
        // Text that is not JSON gives an empty object, and a missing key reads as 0 or false.
        // Width and height are then 0, which isValid() below turns down, so parsing needs no check
        // of its own.
        const QJsonObject o = QJsonDocument::fromJson(read.bytes).object();
        WindowState state;
        state.geometry =
            QRect(o[QLatin1String("x")].toInt(), o[QLatin1String("y")].toInt(),
                  o[QLatin1String("width")].toInt(), o[QLatin1String("height")].toInt());
        state.maximized = o[QLatin1String("maximized")].toBool();
        state.sidebarWidth = o[QLatin1String("sidebarWidth")].toInt();
        if (!state.geometry.isValid()) {
            return std::nullopt;
        }
        return state;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool WindowState::save(const KnownFolders& folders) const {
    try {
        QJsonObject o;
        o[QLatin1String("x")] = geometry.x();
        o[QLatin1String("y")] = geometry.y();
        o[QLatin1String("width")] = geometry.width();
        o[QLatin1String("height")] = geometry.height();
        o[QLatin1String("maximized")] = maximized;
        o[QLatin1String("sidebarWidth")] = sidebarWidth;
        writeFileAtomically(filePath(folders), QJsonDocument(o).toJson(), kPrivateFileMode);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

WindowState WindowState::of(const QWidget& window, int sidebarWidth) {
    WindowState state;
    state.maximized = window.isMaximized();
    // A maximized window's geometry() is the maximized area; saving that would lose the size to
    // return to.
    state.geometry = state.maximized ? window.normalGeometry() : window.geometry();
    state.sidebarWidth = sidebarWidth;
    return state;
}

void WindowState::applyTo(QWidget& window) const {
    // A screen that has since gone (an unplugged monitor) would put the window out of sight.
    const QPoint titleBar = geometry.topLeft() + QPoint(geometry.width() / 2, 0);
    // The point tested is the middle of the top edge. With one screen 1920 wide, a window 800 wide
    // at x = 1900 gives x = 2300: off screen, so only its size is restored.
    bool onScreen = false;
    for (const QScreen* screen : QGuiApplication::screens()) {
        onScreen = onScreen || screen->availableGeometry().contains(titleBar);
    }
    if (onScreen) {
        window.setGeometry(geometry);
    } else {
        window.resize(geometry.size());
    }
    if (maximized) {
        // Comes after the geometry, which then is what the window returns to when restored. The OR
        // keeps its other state flags.
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
    }
}

} // namespace quillbox
