#pragma once

#include <QtGlobal>

#include <vector>

namespace quillbox::retention {

// Which of one workspace's kept versions stay, given when each was kept (ms since the epoch,
// newest first) and the time now:
//   - every version of the last hour;
//   - then, for a day, the newest of each 10 minutes;
//   - then, for a week, the newest of each hour;
//   - then, for three months (90 days), the newest of each day (local calendar days);
//   - older ones go, except the workspace's newest version, which always stays.
// The periods are fixed on the clock (10:00-10:10, 10:00-11:00, a calendar day), not on the
// versions, so a version that survives one step is the one the next step looks at: the
// history thins out as it ages, and what a user saw kept yesterday is still there today
// unless its period's newest version replaced it.
inline constexpr qint64 kMinuteMs = 60'000;
inline constexpr qint64 kHourMs = 60 * kMinuteMs;
inline constexpr qint64 kDayMs = 24 * kHourMs;
inline constexpr qint64 kEveryVersionMs = kHourMs;
inline constexpr qint64 kTenMinutesForMs = kDayMs;
inline constexpr qint64 kHourlyForMs = 7 * kDayMs;
inline constexpr qint64 kDailyForMs = 90 * kDayMs;

std::vector<bool> keep(const std::vector<qint64>& keptAtNewestFirst, qint64 nowMs);

} // namespace quillbox::retention
