#pragma once

#include <algorithm>
#include <cstdint>

namespace quillbox::interchange {

// Gives each task of a flat outline, in order, the level a save and load of the workspace
// would leave it at: clamped into 0..999, and at most one level deeper than the task before
// it, a deeper jump going to the top level. Exports write and imports return outlines in this
// form, so a file shows what the workspace will hold.
class LevelNormalizer {
public:
    // Same bound as the stored task tree.
    static constexpr std::int64_t kMaxLevel = 999;

    std::int64_t next(std::int64_t level) {
        level = std::clamp<std::int64_t>(level, 0, kMaxLevel);
        m_previous = level <= m_previous + 1 ? level : 0;
        return m_previous;
    }

private:
    std::int64_t m_previous = -1;
};

} // namespace quillbox::interchange
