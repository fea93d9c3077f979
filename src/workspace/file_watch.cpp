/*
 * Events on the file or its folder restart one single-shot timer; when it runs out, the watch is
 * renewed and changed() goes out.
 */
#include "workspace/file_watch.h"

#include <QFileInfo>

namespace quillbox {

FileWatch::FileWatch(QString path, QObject* parent) : QObject(parent), m_path(std::move(path)) {
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    const auto touched = [this] { m_settle.start(); };
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, touched);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, touched);
    connect(&m_settle, &QTimer::timeout, this, [this] {
        watch(); // a replaced file is a new one: its watch went with the old
        emit changed();
    });
}

void FileWatch::watch() {
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!m_watcher.directories().contains(folder)) {
        m_watcher.addPath(folder);
    }
    // An absent file is skipped; the folder's watch tells when it appears, and the timeout then
    // calls this again.
    if (!m_watcher.files().contains(m_path) && QFileInfo::exists(m_path)) {
        m_watcher.addPath(m_path);
    }
}

} // namespace quillbox
