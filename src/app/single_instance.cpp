#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

#include <memory>

#ifdef Q_OS_LINUX
#include <QDeadlineTimer>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#else
#include <QLockFile>
#endif

namespace quillbox {

namespace {

constexpr char kAnswer[] = "ok\n";
constexpr int kStalledPeerMs = 5000;

// The peer of a connection runs as this user. The socket's folder and mode already keep
// other users out; this holds even where the folder is shared.
bool peerIsThisUser([[maybe_unused]] const QLocalSocket& socket) {
#ifdef Q_OS_LINUX
    ucred credentials = {};
    socklen_t size = sizeof credentials;
    if (::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED,
                     &credentials, &size) != 0) {
        return false;
    }
    return credentials.uid == ::getuid();
#else
    return true;
#endif
}

// Keeps two starts apart from the first look until one of them listens. On Linux it is a
// flock() on a file beside the socket: the kernel lets go when the holder ends, so nothing
// stale is left behind, and nothing is synced to disk (QLockFile syncs its file, which costs
// 10-15 ms at every start where the runtime folder lies on a disk).
class StartLock {
public:
#ifdef Q_OS_LINUX
    explicit StartLock(const QString& path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {}
    ~StartLock() {
        if (m_fd >= 0) {
            ::close(m_fd); // releases the lock
        }
    }
    bool tryLock(int timeoutMs) {
        if (m_fd < 0) {
            return false;
        }
        const QDeadlineTimer deadline(timeoutMs);
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired()) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

private:
    int m_fd;
#else
    explicit StartLock(const QString& path) : m_lock(path) {
        m_lock.setStaleLockTime(10'000);
    }
    bool tryLock(int timeoutMs) {
        return m_lock.tryLock(timeoutMs);
    }

private:
    QLockFile m_lock;
#endif
    StartLock(const StartLock&) = delete;
    StartLock& operator=(const StartLock&) = delete;
};

} // namespace

QString SingleInstance::socketPathForUser() {
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QByteArray key =
        QCryptographicHash::hash(dataFolder.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    const QString name = QStringLiteral("quillbox-%1.socket").arg(QString::fromLatin1(key));
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Without a runtime folder Qt places a bare name in the temporary folder.
    return runtime.isEmpty() ? name : QDir(runtime).filePath(name);
}

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), m_socketPath(std::move(socketPath)) {}

SingleInstance::~SingleInstance() = default;

SingleInstance::Claim SingleInstance::claim(const QString& databasePath) {
    // Held from the first look until this process listens, so a second start at the same
    // moment either finds the listener or waits for it.
    StartLock lock(m_socketPath + QStringLiteral(".lock"));
    const bool locked = lock.tryLock(kAnswerTimeoutMs);
    if (handOver(databasePath)) {
        return Claim::HandedOver;
    }
    if (!locked) {
        return Claim::Alone;
    }
    return listen() ? Claim::Primary : Claim::Alone;
}

bool SingleInstance::handOver(const QString& databasePath) {
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(kAnswerTimeoutMs)) {
        return false;
    }
    QByteArray request = databasePath.toUtf8();
    request.replace('\n', ' '); // a path with a line break cannot be asked for; never split one
    request.append('\n');
    socket.write(request);
    if (!socket.waitForBytesWritten(kAnswerTimeoutMs)) {
        return false;
    }
    QByteArray answer;
    while (answer.size() < qsizetype(sizeof kAnswer - 1) &&
           socket.waitForReadyRead(kAnswerTimeoutMs)) {
        answer += socket.readAll();
    }
    return answer.startsWith(kAnswer);
}

bool SingleInstance::listen() {
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Whoever answered nothing above is gone (a crash leaves its socket file behind).
    QLocalServer::removeServer(m_socketPath);
    if (!m_server->listen(m_socketPath)) {
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            accept(socket);
        }
    });
    return true;
}

void SingleInstance::accept(QLocalSocket* socket) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!peerIsThisUser(*socket)) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    QTimer::singleShot(kStalledPeerMs, socket, [socket] { socket->abort(); });
    auto received = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, received] {
        *received += socket->readAll();
        const qsizetype end = received->indexOf('\n');
        if (end < 0) {
            if (received->size() > kMaxRequestBytes) {
                socket->abort();
            }
            return;
        }
        const QString databasePath = QString::fromUtf8(received->left(end));
        received->clear();
        socket->write(kAnswer);
        socket->flush();
        socket->disconnectFromServer();
        emit activationRequested(databasePath);
    });
}

} // namespace quillbox
