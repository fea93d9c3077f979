#pragma once

#include "core/storage/kept_version.h"
#include "core/storage/version_diff.h"
#include "workspace/kept_versions.h"

#include <QAbstractListModel>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace quillbox {

// The kept versions of the workspace as a list, newest first, each with what changed since
// the version before it. The list comes at once; a row's summary is worked out when a view
// first asks for it, one version at a time, the comparison off the UI thread.
class VersionHistoryModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        SummaryRole = Qt::UserRole + 1, // empty until worked out
        DeviceRole,                     // empty when not known
        OriginRole,                     // KeptVersion::Origin as int
        WhenRole,                       // the local date and time
    };

    // A version opened: its content and what changed since the version before it (none for
    // the oldest).
    struct Opened {
        std::shared_ptr<const LoadedWorkspace> content;
        std::shared_ptr<const VersionDiff> changes;
    };

    explicit VersionHistoryModel(KeptVersions& source, QObject* parent = nullptr);

    // Asks for the list again; listed() follows.
    void reload();
    bool isListed() const { return m_listed; }
    const KeptVersion* version(int row) const;

    // The version at `row` with its changes; a null content when it cannot be read.
    void open(int row, std::function<void(Opened)> done);

    // "18/12/2026 14:32:05" in local time.
    static QString whenText(qint64 keptAtMs);
    // The label of a version in a list: when, the device, and where it came from.
    static QString originText(KeptVersion::Origin origin);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

signals:
    void listed();
    // A row's summary is ready.
    void summaryReady(int row);

private:
    using Content = std::shared_ptr<const LoadedWorkspace>;
    void want(int row) const;
    void next();
    // Loads the version (or takes it from those kept at hand) and calls `done`; a null
    // content when it cannot be read.
    void content(const std::string& revision, std::function<void(Content)> done);
    void keep(const std::string& revision, Content content);
    void compare(Content older, Content newer,
                 std::function<void(std::shared_ptr<const VersionDiff>)> done);

    KeptVersions& m_source;
    std::vector<KeptVersion> m_versions;
    bool m_listed = false;
    std::vector<QString> m_summaries; // by row
    mutable std::set<int> m_wanted;   // rows asked for whose summary is not made yet
    bool m_working = false;
    // The last few versions read: a summary needs a version and the one before it, and the
    // next row's summary the one before that.
    std::deque<std::pair<std::string, Content>> m_recent;
    std::uint64_t m_generation = 0; // goes up at each reload, for answers that come late
};

} // namespace quillbox
