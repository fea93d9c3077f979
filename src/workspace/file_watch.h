#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

namespace quillbox {

// Tells when a file may have been changed from outside: written in place, or replaced by a
// rename (as sync tools do), which only its folder sees. Bursts of events come as one
// changed() shortly after the last.
class FileWatch : public QObject {
    Q_OBJECT
public:
    static constexpr int kSettleMs = 150;

    explicit FileWatch(QString path, QObject* parent = nullptr);

    // Starts watching (again, after the file was replaced).
    void watch();

signals:
    void changed();

private:
    QString m_path;
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
};

} // namespace quillbox
