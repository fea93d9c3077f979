#include "core/storage/version_retention.h"

#include <QDateTime>

#include <set>
#include <utility>

namespace quillbox::retention {

namespace {

// Floor division, right for times before the epoch too.
qint64 periodOf(qint64 ms, qint64 length) {
    return ms >= 0 ? ms / length : -((-ms + length - 1) / length);
}

} // namespace

std::vector<bool> keep(const std::vector<qint64>& keptAtNewestFirst, qint64 nowMs) {
    std::vector<bool> kept(keptAtNewestFirst.size(), false);
    // (step, period) of each period that already has its version.
    std::set<std::pair<int, qint64>> taken;
    for (std::size_t i = 0; i < keptAtNewestFirst.size(); ++i) {
        const qint64 at = keptAtNewestFirst[i];
        const qint64 age = nowMs - at;
        if (i == 0 || age < kEveryVersionMs) {
            kept[i] = true; // also a version from a clock ahead of ours
            continue;
        }
        std::pair<int, qint64> period;
        if (age < kTenMinutesForMs) {
            period = {1, periodOf(at, 10 * kMinuteMs)};
        } else if (age < kHourlyForMs) {
            period = {2, periodOf(at, kHourMs)};
        } else if (age < kDailyForMs) {
            period = {3, QDateTime::fromMSecsSinceEpoch(at).date().toJulianDay()};
        } else {
            continue;
        }
        kept[i] = taken.insert(period).second;
    }
    return kept;
}

} // namespace quillbox::retention
