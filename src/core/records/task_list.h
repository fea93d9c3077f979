#pragma once

#include "core/records/task_model.h"

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace quillbox {

// A project's flat outline, held as a row of shared blocks of a few hundred tasks each.
//
// Copying a list copies the blocks' pointers, not the tasks, so a save can take a snapshot of
// a project of any size in microseconds. A change copies only the block it touches, and only
// while another list still holds that block; a block held by one list alone is changed in
// place.
//
// Threads: a copy may be read on another thread while this list goes on being changed, since
// a block that another list holds is never written to. One list itself is not for use on two
// threads at once.
//
// Reading is by index or by const iterator (random access; stepping stays within a block
// most of the time, so a range-for is about as fast as over a vector). There are no mutable
// iterators: a task is changed through mutableAt(). Any change invalidates iterators, and a
// reference taken before mutableAt() may still point into the block another list holds.
//
// Beside each task its block keeps the task's RowShape (level and flags in four bytes), so a
// walk over a whole outline that needs only those (finding its parents, the rows folds leave
// shown) reads a few hundred kilobytes instead of every record. The shapes follow every change
// made through the list; a task changed through mutableAt() has its shape taken again at the
// list's next call that reads shapes or changes anything, or when the list is copied.
class TaskList {
public:
    // A task's level, fold and completion packed in one word. Levels past 2^29 - 1 or below
    // -2^29 are held as those bounds: under the outline's rule (each row at most one level
    // below the row above) only an outline of half a billion rows could reach them.
    class RowShape {
    public:
        RowShape() = default;
        explicit RowShape(const Task& task);
        std::int64_t level() const { return m_bits >> 2; }
        bool collapsed() const { return (m_bits & 1) != 0; }
        bool completed() const { return (m_bits & 2) != 0; }
        bool operator==(const RowShape&) const = default;

    private:
        std::int32_t m_bits = 0;
    };

private:
    struct Block {
        Block() = default;
        explicit Block(std::vector<Task> rows);
        // Takes the shapes of every task again.
        void reshape();
        std::vector<Task> tasks;
        std::vector<RowShape> shapes; // of `tasks`, row for row
    };
    using BlockPtr = std::shared_ptr<Block>;

public:
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using iterator_concept = std::random_access_iterator_tag;
        using value_type = Task;
        using difference_type = std::ptrdiff_t;
        using pointer = const Task*;
        using reference = const Task&;

        const_iterator() = default;

        reference operator*() const { return *m_at; }
        pointer operator->() const { return m_at; }
        reference operator[](difference_type n) const { return *(*this + n); }

        const_iterator& operator++() {
            ++m_index;
            if (++m_at == m_blockEnd) {
                nextBlock();
            }
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator old = *this;
            ++*this;
            return old;
        }
        const_iterator& operator--();
        const_iterator operator--(int) {
            const_iterator old = *this;
            --*this;
            return old;
        }
        const_iterator& operator+=(difference_type n);
        const_iterator& operator-=(difference_type n) { return *this += -n; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return static_cast<difference_type>(a.m_index) -
                   static_cast<difference_type>(b.m_index);
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.m_index == b.m_index;
        }
        friend std::strong_ordering operator<=>(const const_iterator& a, const const_iterator& b) {
            return a.m_index <=> b.m_index;
        }

        // Position in the list.
        std::size_t index() const { return m_index; }

    private:
        friend class TaskList;
        const_iterator(const TaskList* list, std::size_t index) : m_list(list) { seek(index); }
        void seek(std::size_t index);
        void nextBlock();

        const TaskList* m_list = nullptr;
        std::size_t m_index = 0;
        std::size_t m_block = 0;
        const Task* m_at = nullptr;
        const Task* m_blockEnd = nullptr;
    };

    using value_type = Task;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = const Task&;
    using const_reference = const Task&;
    using iterator = const_iterator;

    // Largest block; a block that grows past it is split. Blocks made from a run of tasks
    // hold fewer, so that some insertions fit before a split.
    static constexpr std::size_t kMaxBlock = 256;
    // How many tasks a reader puts in each run it hands to fromRuns().
    static constexpr std::size_t kRunSize = kMaxBlock * 3 / 4;

    TaskList() = default;
    // From a flat list, e.g. one a reader built.
    TaskList(std::vector<Task> tasks);
    TaskList(std::initializer_list<Task> tasks) : TaskList(std::vector<Task>(tasks)) {}
    // From runs of kRunSize tasks in order (the last may hold fewer), each taken as a block
    // without moving its tasks: a reader fills the runs as it goes. Runs of other sizes are
    // taken too, re-cut as a flat list would be.
    static TaskList fromRuns(std::vector<std::vector<Task>> runs);
    TaskList(const TaskList& other);
    TaskList& operator=(const TaskList& other);
    TaskList(TaskList&& other) noexcept;
    TaskList& operator=(TaskList&& other) noexcept;
    ~TaskList() = default;

    size_type size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const Task& operator[](size_type i) const;
    // Throws std::out_of_range past the end.
    const Task& at(size_type i) const;
    const Task& front() const { return m_blocks.front()->tasks.front(); }
    const Task& back() const { return m_blocks.back()->tasks.back(); }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, m_size); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    // The task at `i`, to be changed; copies its block first when another list holds it.
    Task& mutableAt(size_type i);

    iterator insert(const_iterator pos, Task task);
    // Moves the tasks in.
    iterator insert(const_iterator pos, std::vector<Task> tasks);
    template <typename It> iterator insert(const_iterator pos, It first, It last) {
        return insert(pos, std::vector<Task>(first, last));
    }
    iterator erase(const_iterator pos) { return erase(pos, pos + 1); }
    iterator erase(const_iterator first, const_iterator last);
    // Calls `change` on every task in order, copying first the blocks another list holds.
    template <typename F> void changeEach(F change) {
        settle();
        for (size_type b = 0; b < m_blocks.size(); ++b) {
            Block& block = own(b);
            for (Task& task : block.tasks) {
                change(task);
            }
            block.reshape();
        }
    }
    // Calls `change` on the task at each of `rows` (ascending, each < size()) in one walk over
    // the blocks, copying first those another list holds.
    template <typename F> void changeRows(const std::vector<int>& rows, F change) {
        settle();
        size_type b = 0;
        Block* block = nullptr;
        for (const int row : rows) {
            const auto i = static_cast<size_type>(row);
            if (!block || i >= m_starts[b] + block->tasks.size()) {
                while (i >= m_starts[b] + m_blocks[b]->tasks.size()) {
                    ++b;
                }
                block = &own(b);
            }
            Task& task = block->tasks[i - m_starts[b]];
            change(task);
            block->shapes[i - m_starts[b]] = RowShape(task);
        }
    }

    // The shape of the task at `i` < size().
    RowShape shapeAt(size_type i) const;
    // Calls `visit(row, shape)` for the rows from `first` on in order, until it returns false
    // or `last` is reached, reading the shapes block by block.
    template <typename F> void visitShapes(size_type first, size_type last, F visit) const {
        last = std::min(last, m_size);
        if (first >= last) {
            return;
        }
        settle();
        auto [b, offset] = locate(first);
        for (size_type row = first; row < last; ++b, offset = 0) {
            const RowShape* shapes = m_blocks[b]->shapes.data();
            const size_type n = std::min(m_blocks[b]->shapes.size() - offset, last - row);
            for (size_type k = offset; k < offset + n; ++k, ++row) {
                if (!visit(row, shapes[k])) {
                    return;
                }
            }
        }
    }
    // The first row from `first` on whose level is `level` or less (where a subtree ends),
    // or size() when none is.
    size_type nextAtLevelOrAbove(size_type first, std::int64_t level) const {
        size_type found = m_size;
        visitShapes(first, m_size, [&](size_type row, RowShape shape) {
            if (shape.level() <= level) {
                found = row;
                return false;
            }
            return true;
        });
        return found;
    }
    // Removes `count` tasks from `pos` and gives them (moved out of blocks this list alone
    // holds, copied from the others).
    std::vector<Task> take(size_type pos, size_type count);
    // Appending fills blocks as a list made from a run of tasks holds them.
    void push_back(Task task);
    template <typename... Args> void emplace_back(Args&&... args) {
        push_back(Task(std::forward<Args>(args)...));
    }
    void clear();

    std::vector<Task> toVector() const { return std::vector<Task>(begin(), end()); }

    // Whether the two hold equal tasks (by `same`) in the same order. Blocks both lists hold
    // are equal without a look inside, so comparing a list with a copy of itself that a few
    // edits changed costs about the blocks the edits touched.
    template <typename Same> bool equals(const TaskList& other, Same same) const {
        if (m_size != other.m_size) {
            return false;
        }
        size_type b = 0;
        // Block by block while both split the tasks alike.
        for (;
             b < m_blocks.size() && b < other.m_blocks.size() && m_starts[b] == other.m_starts[b] &&
             m_blocks[b]->tasks.size() == other.m_blocks[b]->tasks.size();
             ++b) {
            const std::vector<Task>& mine = m_blocks[b]->tasks;
            if (m_blocks[b] != other.m_blocks[b] &&
                !std::equal(mine.begin(), mine.end(), other.m_blocks[b]->tasks.begin(), same)) {
                return false;
            }
        }
        const size_type from = b < m_blocks.size() ? m_starts[b] : m_size;
        return std::equal(begin() + difference_type(from), end(),
                          other.begin() + difference_type(from), same);
    }

    // How the tasks are split, for tests: the size of each block.
    std::vector<size_type> blockSizes() const;
    // Whether both lists hold the block that holds task `i` of each (tests).
    bool sharesBlockWith(const TaskList& other, size_type i, size_type otherIndex) const;

private:
    // Block and offset of task `i` < size().
    std::pair<size_type, size_type> locate(size_type i) const;
    // Block `b`, this list's own: copied first when another list holds it too.
    Block& own(size_type b);
    // Takes the shape of the task mutableAt() gave out last. Its block is this list's alone
    // (mutableAt() made it so, and a copy settles first), so this writes to no shared block.
    void settle() const;
    // Splits an oversized block `b` into blocks of at most kMaxBlock.
    void splitIfLarge(size_type b);
    // Merges a small block `b` into a neighbour when they fit in one.
    void mergeIfSmall(size_type b);
    // Start indices of the blocks from `b` on.
    void restart(size_type b);
    static std::vector<BlockPtr> blocksOf(std::vector<Task>&& tasks);

    std::vector<BlockPtr> m_blocks;  // never an empty one
    std::vector<size_type> m_starts; // index of each block's first task
    size_type m_size = 0;
    static constexpr size_type kNoRow = ~size_type{0};
    // The row mutableAt() gave out last, whose shape is yet to be taken.
    mutable size_type m_unsettled = kNoRow;
};

} // namespace quillbox
