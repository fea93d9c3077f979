/*
 * Keeps a long task sequence in shared, copy-on-write blocks, so copying a list copies block
 * pointers and a change copies just the blocks it touches. Row indexes are turned into a block and
 * an offset through m_starts, which restart rebuilds after blocks change size; the split and merge
 * helpers leave it stale until then. Each block holds its tasks beside a compact shape per task,
 * and the two vectors must stay equally long. A row handed out by mutableAt has its shape
 * refreshed later by settle, so whatever reads shapes, shares blocks or moves rows settles first.
 */
#include "core/records/task_list.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <stdexcept>

namespace quillbox {

namespace {

// Blocks made from a run of tasks hold about this many, leaving room for insertions.
constexpr std::size_t kFill = TaskList::kRunSize;
// A block smaller than this is merged into a neighbour when both fit in one.
constexpr std::size_t kMinBlock = TaskList::kMaxBlock / 4;

// Decides whether a block may be written or moved from in place. With any other list still holding
// the pointer, a write would show through in that list too.
template <typename Ptr> bool soleOwner(const Ptr& block) {
    if (block.use_count() != 1) {
        return false;
    }
    // The count may have just dropped from another thread's release of its copy; what that
    // thread read of the block happens before anything written to it here.
    std::atomic_thread_fence(std::memory_order_acquire);
    return true;
}

} // namespace

// ---- iterator -------------------------------------------------------------------------------

void TaskList::const_iterator::seek(std::size_t index) {
    m_index = index;
    const auto& blocks = m_list->m_blocks;
    if (blocks.empty()) {
        m_block = 0;
        m_at = m_blockEnd = nullptr;
        return;
    }
    if (index >= m_list->m_size) {
        // The end stands just past the last block's last task.
        m_block = blocks.size() - 1;
        const std::vector<Task>& last = blocks.back()->tasks;
        m_at = m_blockEnd = last.data() + last.size();
        return;
    }
    const auto [block, offset] = m_list->locate(index);
    m_block = block;
    const std::vector<Task>& tasks = blocks[block]->tasks;
    m_at = tasks.data() + offset;
    m_blockEnd = tasks.data() + tasks.size();
}

// On the last block this changes nothing, which leaves an iterator at that block's end in the same
// position that seek gives for the end of the list.
void TaskList::const_iterator::nextBlock() {
    const auto& blocks = m_list->m_blocks;
    if (m_block + 1 < blocks.size()) {
        ++m_block;
        m_at = blocks[m_block]->tasks.data();
        m_blockEnd = m_at + blocks[m_block]->tasks.size();
    }
}

// Must not be called on the first row: there is no block before block 0 to step into. Stepping
// back from the end needs no special case, as the end belongs to the last block.
TaskList::const_iterator& TaskList::const_iterator::operator--() {
    if (m_index == m_list->m_starts[m_block]) {
        --m_block;
        const std::vector<Task>& tasks = m_list->m_blocks[m_block]->tasks;
        m_blockEnd = tasks.data() + tasks.size();
        m_at = m_blockEnd;
    }
    --m_at;
    --m_index;
    return *this;
}

TaskList::const_iterator& TaskList::const_iterator::operator+=(difference_type n) {
    // A negative step wraps when cast to unsigned, and the addition wraps it back: 5 plus a cast
    // -2 gives 3.
    const std::size_t index = m_index + static_cast<std::size_t>(n);
    if (m_list == nullptr || n == 0) {
        m_index = index;
        return *this;
    }
    // Most steps stay within the block.
    const std::size_t start = m_list->m_starts.empty() ? 0 : m_list->m_starts[m_block];
    // The test against start comes first, so that the subtraction on the next line cannot wrap for
    // a step back into an earlier block.
    if (index >= start && index < m_list->m_size &&
        index - start < m_list->m_blocks[m_block]->tasks.size()) {
        m_at += n;
        m_index = index;
        return *this;
    }
    seek(index);
    return *this;
}

// ---- shapes ---------------------------------------------------------------------------------

TaskList::RowShape::RowShape(const Task& task) {
    // The level is stored times four in 32 bits, so it is held to -2^29 through 2^29 - 1; the
    // product then runs from -2^31 to 2^31 - 4 and fits.
    constexpr std::int64_t kDeepest = (std::int64_t{1} << 29) - 1;
    const std::int64_t level = std::clamp(task.indentLevel, -kDeepest - 1, kDeepest);
    // Multiplying by four leaves the two low bits free for the flags, for negative levels too. A
    // completed, expanded task at level 3 gives 12 | 2 = 14.
    m_bits =
        static_cast<std::int32_t>(level * 4) | (task.completed ? 2 : 0) | (task.collapsed ? 1 : 0);
}

TaskList::Block::Block(std::vector<Task> rows) : tasks(std::move(rows)) {
    reshape();
}

// Recomputes every shape from its task, at a cost of the whole block; single rows go through
// settle instead.
void TaskList::Block::reshape() {
    shapes.resize(tasks.size());
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        shapes[i] = RowShape(tasks[i]);
    }
}

// Brings the shape of the one row last handed out by mutableAt up to date. It writes to the block
// without going through own: mutableAt made the block this list's alone, and copying settles
// before it shares. It is const, yet may write, so shapeAt and being copied from can change the
// list's inner state.
void TaskList::settle() const {
    if (m_unsettled == kNoRow) {
        return;
    }
    const auto [b, offset] = locate(m_unsettled);
    Block& block = *m_blocks[b];
    block.shapes[offset] = RowShape(block.tasks[offset]);
    m_unsettled = kNoRow;
}

TaskList::RowShape TaskList::shapeAt(size_type i) const {
    settle();
    const auto [b, offset] = locate(i);
    return m_blocks[b]->shapes[offset];
}

// ---- list -----------------------------------------------------------------------------------

TaskList::TaskList(std::vector<Task> tasks)
    : m_blocks(blocksOf(std::move(tasks))), m_starts(m_blocks.size()) {
    restart(0);
}

// Builds a list from runs already cut to block size, turning each into a block without moving its
// tasks one by one. Runs of other sizes are accepted as well, at the cost of joining them and
// cutting them again.
TaskList TaskList::fromRuns(std::vector<std::vector<Task>> runs) {
    while (!runs.empty() && runs.back().empty()) {
        runs.pop_back();
    }
    // A short last run joins the one before, as a block below kMinBlock would be merged.
    if (runs.size() >= 2 && runs.back().size() < kMinBlock) {
        std::vector<Task>& before = runs[runs.size() - 2];
        before.insert(before.end(), std::make_move_iterator(runs.back().begin()),
                      std::make_move_iterator(runs.back().end()));
        runs.pop_back();
    }
    // Every run but the last must hold exactly kFill tasks; the last may be shorter or longer, up
    // to kMaxBlock. An empty set of runs passes and gives an empty list.
    const bool asRead = std::all_of(runs.begin(), runs.end(), [&](const std::vector<Task>& run) {
        return &run == &runs.back() ? !run.empty() && run.size() <= kMaxBlock : run.size() == kFill;
    });
    TaskList list;
    if (!asRead) {
        std::vector<Task> flat;
        for (std::vector<Task>& run : runs) {
            flat.insert(flat.end(), std::make_move_iterator(run.begin()),
                        std::make_move_iterator(run.end()));
        }
        return TaskList(std::move(flat));
    }
    list.m_blocks.reserve(runs.size());
    for (std::vector<Task>& run : runs) {
        list.m_blocks.push_back(std::make_shared<Block>(std::move(run)));
    }
    list.restart(0);
    return list;
}

// Settled before its blocks are shared, so that no shape is ever written to a shared block.
TaskList::TaskList(const TaskList& other)
    : m_blocks((other.settle(), other.m_blocks)), m_starts(other.m_starts), m_size(other.m_size) {}

TaskList& TaskList::operator=(const TaskList& other) {
    if (this != &other) {
        other.settle();
        m_blocks = other.m_blocks;
        m_starts = other.m_starts;
        m_size = other.m_size;
        // A pending row belonged to the blocks just let go; kept, it would point into the new
        // ones.
        m_unsettled = kNoRow;
    }
    return *this;
}

// The pending row moves along with its blocks. The source is left as a valid empty list, with
// size, starts and blocks in agreement, so it can be filled again.
TaskList::TaskList(TaskList&& other) noexcept
    : m_blocks(std::move(other.m_blocks)), m_starts(std::move(other.m_starts)),
      m_size(std::exchange(other.m_size, 0)),
      m_unsettled(std::exchange(other.m_unsettled, kNoRow)) {
    other.m_blocks.clear();
    other.m_starts.clear();
}

TaskList& TaskList::operator=(TaskList&& other) noexcept {
    if (this != &other) {
        m_blocks = std::move(other.m_blocks);
        m_starts = std::move(other.m_starts);
        m_size = std::exchange(other.m_size, 0);
        m_unsettled = std::exchange(other.m_unsettled, kNoRow);
        other.m_blocks.clear();
        other.m_starts.clear();
    }
    return *this;
}

// Cuts tasks into blocks of nearly equal size, so that no short block is left at the end. Up to
// kMaxBlock tasks stay in one block, whose vector is taken over whole.
std::vector<TaskList::BlockPtr> TaskList::blocksOf(std::vector<Task>&& tasks) {
    std::vector<BlockPtr> blocks;
    const std::size_t n = tasks.size();
    if (n == 0) {
        return blocks;
    }
    if (n <= kMaxBlock) {
        blocks.push_back(std::make_shared<Block>(std::move(tasks)));
        return blocks;
    }
    // The count is rounded up, so no block exceeds kFill. The cuts at n * i / count spread the
    // remainder: 10 tasks in 3 blocks are cut at 3 and 6, giving 3, 3 and 4.
    const std::size_t count = (n + kFill - 1) / kFill;
    blocks.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto first = tasks.begin() + static_cast<std::ptrdiff_t>(n * i / count);
        const auto last = tasks.begin() + static_cast<std::ptrdiff_t>(n * (i + 1) / count);
        blocks.push_back(std::make_shared<Block>(
            std::vector<Task>(std::make_move_iterator(first), std::make_move_iterator(last))));
    }
    return blocks;
}

// Recomputes the starts from block b on, and the size. The starts before b must still be right, as
// the first new one is built on the start of block b - 1.
void TaskList::restart(size_type b) {
    m_starts.resize(m_blocks.size());
    size_type start = b == 0 ? 0 : m_starts[b - 1] + m_blocks[b - 1]->tasks.size();
    for (size_type i = b; i < m_blocks.size(); ++i) {
        m_starts[i] = start;
        start += m_blocks[i]->tasks.size();
    }
    m_size = start;
}

// Finds the last block starting at or before i. With starts 0, 4 and 9, row 4 gives the upper
// bound at 9, hence block 1 and offset 0. The list must not be empty, and i must be below the size
// for the offset to name a task.
std::pair<TaskList::size_type, TaskList::size_type> TaskList::locate(size_type i) const {
    const auto after = std::upper_bound(m_starts.begin(), m_starts.end(), i);
    const auto block = static_cast<size_type>(after - m_starts.begin()) - 1;
    return {block, i - m_starts[block]};
}

const Task& TaskList::operator[](size_type i) const {
    const auto [block, offset] = locate(i);
    return m_blocks[block]->tasks[offset];
}

const Task& TaskList::at(size_type i) const {
    if (i >= m_size) {
        throw std::out_of_range("task index out of range");
    }
    return (*this)[i];
}

// Gives block b ready for writing, first replacing it with a private copy if another list shares
// it. Pointers taken into the block before the call may then still refer to the shared one, so
// take them afterwards.
TaskList::Block& TaskList::own(size_type b) {
    BlockPtr& block = m_blocks[b];
    if (!soleOwner(block)) {
        block = std::make_shared<Block>(*block);
    }
    return *block;
}

// The caller must finish writing through the reference before the next call that settles: the
// shape is read from the task at that point, and a later write would not reach it.
Task& TaskList::mutableAt(size_type i) {
    // Just one pending row is remembered, so the earlier one is settled before this one takes its
    // place.
    settle();
    const auto [block, offset] = locate(i);
    Task& task = own(block).tasks[offset];
    m_unsettled = i;
    return task;
}

// Expects block b to be owned already and its shapes to be complete, as insert ensures, since it
// moves tasks out in place. The caller must run restart afterwards.
void TaskList::splitIfLarge(size_type b) {
    Block& block = *m_blocks[b];
    std::vector<Task>& tasks = block.tasks;
    const size_type n = tasks.size();
    if (n <= kMaxBlock) {
        return;
    }
    const size_type count = (n + kFill - 1) / kFill;
    std::vector<BlockPtr> pieces;
    pieces.reserve(count - 1);
    for (size_type i = 1; i < count; ++i) {
        const auto first = tasks.begin() + static_cast<std::ptrdiff_t>(n * i / count);
        const auto last = tasks.begin() + static_cast<std::ptrdiff_t>(n * (i + 1) / count);
        pieces.push_back(std::make_shared<Block>(
            std::vector<Task>(std::make_move_iterator(first), std::make_move_iterator(last))));
    }
    // The first piece stays in this block, keeping its tasks and shapes; what is erased has
    // already been moved into the pieces. The cut n / count is where piece 1 began, so no row is
    // lost or doubled.
    tasks.erase(tasks.begin() + static_cast<std::ptrdiff_t>(n / count), tasks.end());
    block.shapes.resize(tasks.size());
    m_blocks.insert(m_blocks.begin() + static_cast<std::ptrdiff_t>(b) + 1,
                    std::make_move_iterator(pieces.begin()), std::make_move_iterator(pieces.end()));
}

// Judges by the blocks' own sizes rather than m_starts, so erase can call it before the starts are
// rebuilt. A small block stays as it is when joining the chosen neighbour would exceed kMaxBlock.
void TaskList::mergeIfSmall(size_type b) {
    if (b >= m_blocks.size() || m_blocks[b]->tasks.size() >= kMinBlock || m_blocks.size() < 2) {
        return;
    }
    // Into the smaller neighbour, so the merged block has the most room left.
    const bool hasNext = b + 1 < m_blocks.size();
    const bool hasPrevious = b > 0;
    size_type into = hasPrevious ? b - 1 : b + 1;
    if (hasPrevious && hasNext && m_blocks[b + 1]->tasks.size() < m_blocks[b - 1]->tasks.size()) {
        into = b + 1;
    }
    if (m_blocks[b]->tasks.size() + m_blocks[into]->tasks.size() > kMaxBlock) {
        return;
    }
    // The earlier block of the two is kept and the later one appended to it, whichever was the
    // small one, so the rows stay in order.
    const size_type first = std::min(b, into);
    Block& kept = own(first);
    BlockPtr& gone = m_blocks[first + 1];
    // A block that another list still holds must keep its tasks, so they are copied from it rather
    // than moved.
    if (soleOwner(gone)) {
        kept.tasks.insert(kept.tasks.end(), std::make_move_iterator(gone->tasks.begin()),
                          std::make_move_iterator(gone->tasks.end()));
    } else {
        kept.tasks.insert(kept.tasks.end(), gone->tasks.begin(), gone->tasks.end());
    }
    kept.shapes.insert(kept.shapes.end(), gone->shapes.begin(), gone->shapes.end());
    m_blocks.erase(m_blocks.begin() + static_cast<std::ptrdiff_t>(first) + 1);
}

TaskList::iterator TaskList::insert(const_iterator pos, Task task) {
    std::vector<Task> one;
    one.push_back(std::move(task));
    return insert(pos, std::move(one));
}

// Only the index of pos is used, cut to the size, so a position past the end appends. Iterators
// made before the call may point into replaced or reallocated blocks; use the returned one, which
// stands on the first inserted task.
TaskList::iterator TaskList::insert(const_iterator pos, std::vector<Task> tasks) {
    settle();
    const size_type at = std::min(pos.index(), m_size);
    if (tasks.empty()) {
        return const_iterator(this, at);
    }
    if (m_blocks.empty()) {
        m_blocks = blocksOf(std::move(tasks));
        restart(0);
        return const_iterator(this, at);
    }
    // At the end of a block rather than the start of the next, so appending stays in the
    // last block.
    size_type block = 0;
    size_type offset = 0;
    if (at == m_size) {
        block = m_blocks.size() - 1;
        offset = m_blocks[block]->tasks.size();
    } else {
        std::tie(block, offset) = locate(at);
    }
    Block& into = own(block);
    std::vector<RowShape> shapes;
    shapes.reserve(tasks.size());
    // The shapes are read before the tasks are moved into the block, and go in at the same offset
    // to keep both vectors in step.
    for (const Task& task : tasks) {
        shapes.emplace_back(task);
    }
    into.shapes.insert(into.shapes.begin() + static_cast<std::ptrdiff_t>(offset), shapes.begin(),
                       shapes.end());
    into.tasks.insert(into.tasks.begin() + static_cast<std::ptrdiff_t>(offset),
                      std::make_move_iterator(tasks.begin()), std::make_move_iterator(tasks.end()));
    splitIfLarge(block);
    restart(block);
    return const_iterator(this, at);
}

// Removes the rows block by block. A range that is reversed or lies past the end is cut down to
// nothing and leaves the list alone.
TaskList::iterator TaskList::erase(const_iterator first, const_iterator last) {
    settle();
    const size_type from = std::min(first.index(), m_size);
    const size_type to = std::clamp(last.index(), from, m_size);
    if (from == to) {
        return const_iterator(this, from);
    }
    const size_type firstBlock = locate(from).first;
    size_type b = firstBlock;
    size_type left = to - from;
    size_type offset = from - m_starts[b];
    // When a whole block is dropped, the next one slides into place b, so b moves on only after a
    // partial erase. With blocks of 4, 4 and 4, erasing rows 2 to 8 trims two from the first,
    // drops the second and trims one from the third.
    while (left > 0) {
        const size_type size = m_blocks[b]->tasks.size();
        const size_type n = std::min(left, size - offset);
        if (n == size) {
            // A whole block goes without being copied.
            m_blocks.erase(m_blocks.begin() + static_cast<std::ptrdiff_t>(b));
        } else {
            Block& block = own(b);
            const auto begin = block.tasks.begin() + static_cast<std::ptrdiff_t>(offset);
            block.tasks.erase(begin, begin + static_cast<std::ptrdiff_t>(n));
            const auto shapes = block.shapes.begin() + static_cast<std::ptrdiff_t>(offset);
            block.shapes.erase(shapes, shapes + static_cast<std::ptrdiff_t>(n));
            ++b;
        }
        left -= n;
        offset = 0;
    }
    // Only the blocks at the two ends of the gap can have shrunk.
    if (firstBlock + 1 < m_blocks.size()) {
        mergeIfSmall(firstBlock + 1);
    }
    mergeIfSmall(firstBlock);
    // Block firstBlock - 1 is the earliest that a merge can have changed, so the starts before it
    // still stand.
    restart(firstBlock == 0 ? 0 : firstBlock - 1);
    return const_iterator(this, from);
}

// Fills the last block up to kFill, then opens a new one, so appending leaves earlier blocks
// alone. Growing the last block changes no start, so only the size is updated; a shared last block
// goes through insert, which copies it first.
void TaskList::push_back(Task task) {
    settle();
    if (!m_blocks.empty() && m_blocks.back()->tasks.size() < kFill) {
        if (soleOwner(m_blocks.back())) {
            m_blocks.back()->shapes.emplace_back(task);
            m_blocks.back()->tasks.push_back(std::move(task));
            ++m_size;
        } else {
            insert(end(), std::move(task));
        }
        return;
    }
    auto block = std::make_shared<Block>();
    block->tasks.reserve(kFill);
    block->shapes.reserve(kFill);
    block->shapes.emplace_back(task);
    block->tasks.push_back(std::move(task));
    m_blocks.push_back(std::move(block));
    m_starts.push_back(m_size);
    ++m_size;
}

// Removes up to count rows from pos on and returns them in order, cutting a range that passes the
// end.
std::vector<Task> TaskList::take(size_type pos, size_type count) {
    settle();
    pos = std::min(pos, m_size);
    count = std::min(count, m_size - pos);
    std::vector<Task> taken;
    if (count == 0) {
        return taken;
    }
    taken.reserve(count);
    auto [b, offset] = locate(pos);
    for (size_type left = count; left > 0; ++b, offset = 0) {
        BlockPtr& block = m_blocks[b];
        const size_type n = std::min(left, block->tasks.size() - offset);
        const auto begin = block->tasks.begin() + static_cast<std::ptrdiff_t>(offset);
        const auto end = begin + static_cast<std::ptrdiff_t>(n);
        // Rows moved out here stay in the list as emptied tasks until the erase below. Those in
        // shared blocks are copied, as the other list still needs them.
        if (soleOwner(block)) {
            taken.insert(taken.end(), std::make_move_iterator(begin), std::make_move_iterator(end));
        } else {
            taken.insert(taken.end(), begin, end);
        }
        left -= n;
    }
    erase(begin() + static_cast<difference_type>(pos),
          begin() + static_cast<difference_type>(pos + count));
    return taken;
}

void TaskList::clear() {
    m_blocks.clear();
    m_starts.clear();
    m_size = 0;
    // Left set, the pending row would make the next settle look for a block in an empty list.
    m_unsettled = kNoRow;
}

std::vector<TaskList::size_type> TaskList::blockSizes() const {
    std::vector<size_type> sizes;
    sizes.reserve(m_blocks.size());
    for (const BlockPtr& block : m_blocks) {
        sizes.push_back(block->tasks.size());
    }
    return sizes;
}

// Compares the block pointers themselves, so equal tasks in separate blocks do not count as
// shared. Both indexes must name existing rows.
bool TaskList::sharesBlockWith(const TaskList& other, size_type i, size_type otherIndex) const {
    return m_blocks[locate(i).first] == other.m_blocks[other.locate(otherIndex).first];
}

} // namespace quillbox
