/*
 * Shows the kept versions as list rows and works out their summaries on demand. reload() fills the
 * list; when data() finds a summary empty, want() puts the row in m_wanted, and next() takes rows
 * from there one at a time. For each, content() fetches the version and the one before it,
 * compare() finds the differences on a pool thread, and the result reaches the view through
 * dataChanged. open() goes through the same content() and compare(). m_summaries runs parallel to
 * m_versions, and m_generation tells which list an answer belongs to.
 */
#include "workspace/version_history_model.h"

#include <QDateTime>
#include <QPointer>
#include <QThreadPool>

#include <utility>

namespace quillbox {

namespace {

// Versions kept at hand: the two a summary compares and the one the screen shows.
constexpr std::size_t kRecent = 3;

} // namespace

VersionHistoryModel::VersionHistoryModel(KeptVersions& source, QObject* parent)
    : QAbstractListModel(parent), m_source(source) {}

// Each call takes a new number, and an answer with an older number is dropped. Two quick calls
// take 1 and 2; if the list for 1 arrives after that, it is ignored and can't replace the newer
// one.
void VersionHistoryModel::reload() {
    const std::uint64_t generation = ++m_generation;
    m_source.list(this, [this, generation](std::vector<KeptVersion> versions) {
        if (generation != m_generation) {
            return;
        }
        beginResetModel();
        m_versions = std::move(versions);
        // One empty summary for each version, so a row that is valid in m_versions is valid here
        // too.
        m_summaries.assign(m_versions.size(), QString());
        m_wanted.clear();
        m_recent.clear();
        m_listed = true;
        endResetModel();
        emit listed();
    });
}

// The pointer goes into m_versions and holds until the next list arrives. Null past the end lets
// callers ask for row + 1 and learn that a row is the oldest.
const KeptVersion* VersionHistoryModel::version(int row) const {
    return row >= 0 && std::size_t(row) < m_versions.size() ? &m_versions[std::size_t(row)]
                                                            : nullptr;
}

int VersionHistoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_versions.size());
}

QString VersionHistoryModel::whenText(qint64 keptAtMs) {
    return QDateTime::fromMSecsSinceEpoch(keptAtMs).toLocalTime().toString(
        QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

QString VersionHistoryModel::originText(KeptVersion::Origin origin) {
    switch (origin) {
    case KeptVersion::Origin::OtherDevice:
        return QStringLiteral("de outro aparelho");
    case KeptVersion::Origin::ConflictCopy:
        return QStringLiteral("de uma cópia em conflito");
    // A plain save gets no label, and data() leaves the empty text out.
    case KeptVersion::Origin::Saved:
        break;
    }
    return {};
}

QVariant VersionHistoryModel::data(const QModelIndex& index, int role) const {
    // An invalid index has row -1, so it ends here as well.
    const KeptVersion* kept = version(index.row());
    if (!kept) {
        return {};
    }
    const QString& summary = m_summaries[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case WhenRole:
        return whenText(kept->keptAtMs);
    case DeviceRole:
        return kept->device;
    case OriginRole:
        return static_cast<int>(kept->origin);
    case SummaryRole:
        // The view gets the empty text now and asks again after dataChanged.
        if (summary.isEmpty()) {
            want(index.row());
        }
        return summary;
    case Qt::AccessibleTextRole: {
        // Unknown parts are left out: a plain save with no device reads "18/12/2026 14:32:05,
        // resumo a caminho" until its summary is made.
        QStringList parts{whenText(kept->keptAtMs)};
        if (!kept->device.isEmpty()) {
            parts << kept->device;
        }
        if (const QString origin = originText(kept->origin); !origin.isEmpty()) {
            parts << origin;
        }
        if (summary.isEmpty()) {
            want(index.row());
        }
        parts << (summary.isEmpty() ? QStringLiteral("resumo a caminho") : summary);
        return parts.join(QStringLiteral(", "));
    }
    default:
        return {};
    }
}

// A row already waiting is not queued twice, however often a view repaints it.
void VersionHistoryModel::want(int row) const {
    if (!m_wanted.insert(row).second || m_working) {
        return;
    }
    auto* self = const_cast<VersionHistoryModel*>(this);
    // Queued, so that no loading starts and no dataChanged is emitted while the view is still
    // inside data().
    QMetaObject::invokeMethod(
        self, [self] { self->next(); }, Qt::QueuedConnection);
}

void VersionHistoryModel::next() {
    while (!m_working && !m_wanted.empty()) {
        // The set is ordered, so the lowest waiting row, the newest version, goes first.
        const int row = *m_wanted.begin();
        m_wanted.erase(m_wanted.begin());
        if (!version(row) || !m_summaries[std::size_t(row)].isEmpty()) {
            continue;
        }
        const std::uint64_t generation = m_generation;
        const auto finish = [this, row, generation](QString summary) {
            if (generation != m_generation) {
                return;
            }
            m_working = false;
            // Stored before the signals go out, because a view may read the summary again from
            // inside them.
            m_summaries[std::size_t(row)] = std::move(summary);
            emit dataChanged(index(row), index(row), {SummaryRole, Qt::AccessibleTextRole});
            emit summaryReady(row);
            next();
        };
        m_working = true;
        // Revisions are copied because a reload can replace m_versions while the content is
        // loading.
        const std::string revision = m_versions[std::size_t(row)].revision;
        const KeptVersion* older = version(row + 1);
        const std::string olderRevision = older ? older->revision : std::string();
        content(revision, [this, finish, olderRevision](Content newer) {
            if (!newer) {
                // A failure is stored as the summary too; being non-empty, it keeps the row from
                // being tried again at each repaint.
                finish(QStringLiteral("Esta versão não pôde ser lida"));
                return;
            }
            if (olderRevision.empty()) {
                finish(firstVersionSummary());
                return;
            }
            content(olderRevision, [this, finish, newer](Content older) {
                if (!older) {
                    finish(QStringLiteral("A versão anterior não pôde ser lida"));
                    return;
                }
                compare(older, newer, [finish](std::shared_ptr<const VersionDiff> diff) {
                    finish(summaryOf(*diff));
                });
            });
        });
    }
}

// For a row outside the list `done` is not called. It may also run before open() returns, when the
// content is at hand.
void VersionHistoryModel::open(int row, std::function<void(Opened)> done) {
    const KeptVersion* kept = version(row);
    if (!kept) {
        return;
    }
    const KeptVersion* older = version(row + 1);
    const std::string olderRevision = older ? older->revision : std::string();
    content(kept->revision, [this, olderRevision, done](Content newer) {
        if (!newer) {
            done({});
            return;
        }
        if (olderRevision.empty()) {
            done({newer, std::make_shared<const VersionDiff>()});
            return;
        }
        content(olderRevision, [this, newer, done](Content older) {
            if (!older) {
                // The version itself can still be shown, so it opens with an empty set of changes.
                done({newer, std::make_shared<const VersionDiff>()});
                return;
            }
            compare(older, newer, [newer, done](std::shared_ptr<const VersionDiff> diff) {
                done({newer, std::move(diff)});
            });
        });
    });
}

void VersionHistoryModel::content(const std::string& revision, std::function<void(Content)> done) {
    for (const auto& recent : m_recent) {
        if (recent.first == revision) {
            done(recent.second);
            return;
        }
    }
    const std::uint64_t generation = m_generation;
    m_source.load(revision, this,
                  [this, revision, generation, done](std::optional<LoadedWorkspace> loaded) {
                      if (!loaded) {
                          done(nullptr);
                          return;
                      }
                      auto shared = std::make_shared<const LoadedWorkspace>(std::move(*loaded));
                      // After a reload the caller still gets its content, but it is not kept with
                      // that of the new list.
                      if (generation == m_generation) {
                          keep(revision, shared);
                      }
                      done(std::move(shared));
                  });
}

// The one added first goes first. Summaries for rows 0, 1 and 2 need versions 0 to 3; reading
// version 3 drops version 0, while 2 is still at hand for the comparison.
void VersionHistoryModel::keep(const std::string& revision, Content content) {
    m_recent.emplace_back(revision, std::move(content));
    while (m_recent.size() > kRecent) {
        m_recent.pop_front();
    }
}

// Both contents must be non-null. The task shares their ownership, so they outlive their removal
// from m_recent.
void VersionHistoryModel::compare(Content older, Content newer,
                                  std::function<void(std::shared_ptr<const VersionDiff>)> done) {
    QPointer<VersionHistoryModel> guard(this);
    QThreadPool::globalInstance()->start([guard, older, newer, done] {
        auto diff = std::make_shared<const VersionDiff>(diffVersions(*older, *newer));
        if (!guard) {
            return;
        }
        // `done` goes back to the model's thread, where m_summaries may be changed and signals
        // emitted.
        QMetaObject::invokeMethod(
            guard.data(),
            [guard, done, diff] {
                if (guard) {
                    done(diff);
                }
            },
            Qt::QueuedConnection);
    });
}

} // namespace quillbox
