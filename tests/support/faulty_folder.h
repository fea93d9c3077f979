#pragma once

// A folder whose disk fails on purpose, for the tests of saving on a failing disk: a real
// full or read-only disk (a small tmpfs mounted over it) or the atomic write's own limit.

#include "core/storage/atomic_file.h"

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <utility>

namespace quillbox::testing {

// A tmpfs of a chosen size mounted over a folder: a real full disk, and a real read-only
// folder even for root, whom permissions do not stop. Needs the right to mount.
class SmallDisk {
public:
    explicit SmallDisk(QString folder) : m_folder(std::move(folder)) {}
    ~SmallDisk() {
        if (m_mounted) {
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_folder});
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mount(const QString& options) {
        m_mounted = run({QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                         options, QStringLiteral("quillbox-test"), m_folder});
        return m_mounted;
    }
    bool remount(const QString& options) {
        return run({QStringLiteral("-o"), QStringLiteral("remount,") + options, m_folder});
    }

private:
    static bool run(const QStringList& arguments) {
        QProcess mount;
        mount.start(QStringLiteral("mount"), arguments);
        return mount.waitForFinished(10000) && mount.exitStatus() == QProcess::NormalExit &&
               mount.exitCode() == 0;
    }

    QString m_folder;
    bool m_mounted = false;
};

// A temporary folder `name` (made) whose disk a test can make fail. The atomic write's limit
// is lifted when it goes, so a failing row does not fail the rows after it.
class FaultyFolder {
public:
    explicit FaultyFolder(const QString& name) : m_folder(m_dir.filePath(name)), m_disk(m_folder) {
        QDir().mkpath(m_folder);
    }
    ~FaultyFolder() { setAtomicWriteLimitForTesting(-1); }
    FaultyFolder(const FaultyFolder&) = delete;
    FaultyFolder& operator=(const FaultyFolder&) = delete;

    bool isValid() const { return m_dir.isValid() && QDir(m_folder).exists(); }
    const QString& folder() const { return m_folder; }
    // A path beside the folder, on the ordinary disk.
    QString besidePath(const QString& name) const { return m_dir.filePath(name); }

    // Mounts a 64 KB tmpfs over the folder; false where mounting is not permitted.
    bool mountSmallDisk() { return m_disk.mount(QStringLiteral("size=64k")); }
    bool remount(const QString& options) { return m_disk.remount(options); }
    // Every atomic write fails past `bytes` from now on (negative: none does).
    static void failWritesPast(qint64 bytes) { setAtomicWriteLimitForTesting(bytes); }

private:
    QTemporaryDir m_dir;
    QString m_folder;
    SmallDisk m_disk;
};

} // namespace quillbox::testing
