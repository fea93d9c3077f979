#pragma once

#include <QRect>
#include <QString>

#include <optional>

class QWidget;

namespace quillbox {

class KnownFolders;

// Where the window was and how wide the sidebar was when the program last closed. Kept in
// a file of its own in the application data folder: the configuration file holds only what
// the user chose, and moving a window should never rewrite it.
struct WindowState {
    static constexpr const char* kFileName = "window_state.json";

    QRect geometry; // the normal (not maximised) geometry, frame excluded
    bool maximized = false;
    int sidebarWidth = 0; // 0: the default

    // The stored state, or nothing when the file is missing or unreadable.
    static std::optional<WindowState> load(const KnownFolders& folders);
    // Whether the state was written.
    bool save(const KnownFolders& folders) const;

    static WindowState of(const QWidget& window, int sidebarWidth);
    // Gives `window` this size and, when it still lies on a screen, this place.
    void applyTo(QWidget& window) const;
};

} // namespace quillbox
