#pragma once

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace quillbox {

// One Quillbox per user session. The first start listens on a local socket only its user can
// reach; a later start hands its argument (a database to open, or nothing) to that one and
// exits. Two starts at the same moment are kept apart by a lock file beside the socket.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        Primary,    // this process listens: it is the one Quillbox
        HandedOver, // a running Quillbox took the request; this process should exit
        Alone,      // no hand-over possible (no socket, or the running one did not answer)
    };

    // A socket in the user's runtime folder, named after the data folder, so each user (and
    // each separate profile, as the tests use) has one of its own.
    static QString socketPathForUser();

    explicit SingleInstance(QString socketPath, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Hands `databasePath` (absolute, or empty to just raise the window) to a running
    // Quillbox, or becomes the one that listens.
    Claim claim(const QString& databasePath);

signals:
    // A later start asked for this window; `databasePath` is what it was given, made
    // absolute, or empty. Not checked beyond being one line of text.
    void activationRequested(const QString& databasePath);

private:
    static constexpr int kAnswerTimeoutMs = 3000;
    // A path is far shorter; a peer that sends more is not a Quillbox.
    static constexpr qint64 kMaxRequestBytes = 64 * 1024;

    bool handOver(const QString& databasePath);
    bool listen();
    void accept(QLocalSocket* socket);

    QString m_socketPath;
    QLocalServer* m_server = nullptr;
};

} // namespace quillbox
