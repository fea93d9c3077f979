#include "core/storage/version_diff.h"

#include "core/records/note_model.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace quillbox {

namespace {

// Where a task stands in its version.
struct Place {
    const Task* task = nullptr;
    std::string_view projectId;
    std::string_view parent;   // empty at the top of its project
    std::uint32_t ordinal = 0; // its place among its parent's children
};

// A task of the older version, and where it is in the newer one when it is there.
struct Entry {
    Place old;
    bool kept = false;
};

bool sameTask(const Task& a, const Task& b) {
    return a.id == b.id && a.title == b.title && a.completed == b.completed &&
           a.indentLevel == b.indentLevel;
}

// The rows of a project that may differ between the versions: what lies between the longest
// run of equal tasks at its start and at its end. A task in those runs is at the same place
// in both, so nothing about it changed (an edit touches a few rows of a long outline).
struct Window {
    std::size_t first = 0;
    std::size_t oldEnd = 0;
    std::size_t newEnd = 0;
};

Window windowOf(const TaskList* older, const TaskList* newer) {
    const std::size_t oldSize = older ? older->size() : 0;
    const std::size_t newSize = newer ? newer->size() : 0;
    if (!older || !newer) {
        return {0, oldSize, newSize};
    }
    std::size_t first = 0;
    auto o = older->begin();
    auto n = newer->begin();
    for (; first < oldSize && first < newSize && sameTask(*o, *n); ++first, ++o, ++n) {
    }
    std::size_t last = 0;
    while (last < oldSize - first && last < newSize - first &&
           sameTask((*older)[oldSize - 1 - last], (*newer)[newSize - 1 - last])) {
        ++last;
    }
    return {first, oldSize - last, newSize - last};
}

// Walks a project's outline in order, telling each task its parent, its depth and its place
// among its siblings.
class OutlineWalk {
public:
    struct Step {
        std::string_view parent;
        std::size_t depth;
        std::uint32_t ordinal;
    };
    Step next(const Task& task) {
        const auto depth = std::min(
            static_cast<std::size_t>(std::max<std::int64_t>(0, task.indentLevel)), m_path.size());
        m_path.resize(depth);
        m_children.resize(depth + 1);
        const Step step{depth ? m_path[depth - 1] : std::string_view(), depth, m_children[depth]++};
        m_path.push_back(task.id);
        m_children.push_back(0);
        return step;
    }

private:
    std::vector<std::string_view> m_path;  // ancestors of the task
    std::vector<std::uint32_t> m_children; // children seen so far of each ancestor
};

// The older version's tasks by id, in one flat table (open addressing) of small slots: a
// hundred thousand ids go in and are looked up without an allocation each, and a look-up
// mostly touches one slot. A slot holds a number of `entries` (plus one; 0 is empty) and a
// part of the id's hash, so a task's own id is read only on a likely match.
class IdIndex {
public:
    IdIndex(const std::vector<Entry>& entries, std::size_t count) : m_entries(entries) {
        std::size_t capacity = 16;
        while (capacity < count * 2) {
            capacity *= 2;
        }
        m_slots.resize(capacity);
        m_mask = capacity - 1;
    }
    // Indexes entries[value] under its task's id; the first one put in under an id stays.
    void put(std::uint32_t value) {
        const std::string_view id = m_entries[value].old.task->id;
        const std::size_t hash = std::hash<std::string_view>{}(id);
        for (std::size_t at = hash & m_mask;; at = (at + 1) & m_mask) {
            Slot& slot = m_slots[at];
            if (slot.entry == 0) {
                slot = {value + 1, tag(hash)};
                return;
            }
            if (slot.tag == tag(hash) && m_entries[slot.entry - 1].old.task->id == id) {
                return;
            }
        }
    }
    std::optional<std::uint32_t> find(std::string_view id) const {
        const std::size_t hash = std::hash<std::string_view>{}(id);
        for (std::size_t at = hash & m_mask;; at = (at + 1) & m_mask) {
            const Slot& slot = m_slots[at];
            if (slot.entry == 0) {
                return std::nullopt;
            }
            if (slot.tag == tag(hash) && m_entries[slot.entry - 1].old.task->id == id) {
                return slot.entry - 1;
            }
        }
    }

private:
    struct Slot {
        std::uint32_t entry = 0;
        std::uint32_t tag = 0;
    };
    static std::uint32_t tag(std::size_t hash) { return static_cast<std::uint32_t>(hash >> 32); }

    const std::vector<Entry>& m_entries;
    std::vector<Slot> m_slots;
    std::size_t m_mask = 0;
};

// The fewest tasks to call moved among siblings that stayed under one parent: those outside
// a longest run whose old order the new order keeps. `group` holds their old ordinals in the
// new order.
std::vector<bool> movedAmong(const std::vector<std::size_t>& group) {
    // Patience sorting: tails[k] is the index of the smallest last ordinal of a rising run of
    // length k + 1; links lead back through each run.
    std::vector<std::size_t> tails;
    std::vector<std::ptrdiff_t> links(group.size(), -1);
    for (std::size_t i = 0; i < group.size(); ++i) {
        const auto at =
            std::lower_bound(tails.begin(), tails.end(), group[i],
                             [&](std::size_t t, std::size_t value) { return group[t] < value; });
        if (at != tails.begin()) {
            links[i] = static_cast<std::ptrdiff_t>(*(at - 1));
        }
        if (at == tails.end()) {
            tails.push_back(i);
        } else {
            *at = i;
        }
    }
    std::vector<bool> moved(group.size(), true);
    for (auto i = tails.empty() ? std::ptrdiff_t(-1) : std::ptrdiff_t(tails.back()); i >= 0;
         i = links[static_cast<std::size_t>(i)]) {
        moved[static_cast<std::size_t>(i)] = false;
    }
    return moved;
}

struct NoteText {
    std::string text;
    std::optional<Argb> color;
    std::string projectId;
};

// Notes by id; a stored note that does not read is left out (it cannot be shown either).
std::unordered_map<std::string, NoteText> notesOf(const LoadedWorkspace& version) {
    std::unordered_map<std::string, NoteText> notes;
    for (auto& [projectId, list] : readStoredNotes(version.notesRaw).notes) {
        for (Note& note : list) {
            notes[note.id] = {std::move(note.text), note.color, projectId};
        }
    }
    return notes;
}

QString inQuotes(const std::string& name) {
    return QStringLiteral("\u201C") + QString::fromStdString(name) + QStringLiteral("\u201D");
}

// "1 tarefa adicionada", "3 tarefas adicionadas"; the noun only with the first of a group.
void addCounts(QStringList& parts, const char* one, const char* many,
               const std::vector<std::pair<int, const char*>>& counts) {
    bool first = true;
    for (const auto& [count, participle] : counts) {
        if (count == 0) {
            continue;
        }
        QString word = QString::fromUtf8(participle);
        if (count > 1) {
            word += QLatin1Char('s');
        }
        if (first) {
            parts << QStringLiteral("%1 %2 %3")
                         .arg(count)
                         .arg(QString::fromUtf8(count > 1 ? many : one), word);
        } else {
            parts << QStringLiteral("%1 %2").arg(count).arg(word);
        }
        first = false;
    }
}

void addProjects(QStringList& parts, const std::vector<VersionDiff::Removed>& projects,
                 const char* participle) {
    if (projects.size() == 1) {
        parts << QStringLiteral("projeto %1 %2")
                     .arg(inQuotes(projects.front().name), QString::fromUtf8(participle));
    } else if (projects.size() > 1) {
        parts << QStringLiteral("%1 projetos %2s")
                     .arg(projects.size())
                     .arg(QString::fromUtf8(participle));
    }
}

} // namespace

bool VersionDiff::empty() const {
    return taskMarks.empty() && projectMarks.empty() && noteMarks.empty() && removedTasks.empty() &&
           removedNotes.empty() && removedProjects.empty() && !newWorkspaceName;
}

namespace {

void compareProjects(const LoadedWorkspace& older, const LoadedWorkspace& newer,
                     VersionDiff& diff) {
    std::unordered_map<std::string_view, const Project*> oldProjects;
    for (const Project& project : older.projects) {
        oldProjects.emplace(project.id, &project);
    }
    std::unordered_set<std::string_view> newProjects;
    for (const Project& project : newer.projects) {
        newProjects.insert(project.id);
        const auto old = oldProjects.find(project.id);
        if (old == oldProjects.end()) {
            diff.projectMarks[project.id] = VersionDiff::RecordChange::Added;
            diff.addedProjects.push_back({project.id, project.name, project.id});
        } else if (old->second->name != project.name) {
            diff.projectMarks[project.id] = VersionDiff::RecordChange::Edited;
            diff.renamedProjects.push_back({project.id, old->second->name, project.name});
        }
    }
    for (const Project& project : older.projects) {
        if (!newProjects.contains(project.id)) {
            diff.removedProjects.push_back({project.id, project.name, project.id});
        }
    }
}

// Tasks, by id, outside the runs each project's two outlines share. A task removed from one
// project may stand in another now, so the older side is indexed first, then the newer one
// walked and each of its tasks looked up there.
class TaskComparison {
public:
    TaskComparison(const LoadedWorkspace& older, const LoadedWorkspace& newer, VersionDiff& diff)
        : m_older(older), m_newer(newer), m_diff(diff) {}

    void run() {
        indexOlder();
        for (const Project& project : m_newer.projects) {
            walkNewer(project);
        }
        for (const auto& [id, marks] : m_diff.taskMarks) {
            m_diff.tasksMoved += (marks & VersionDiff::TaskMoved) ? 1 : 0;
        }
        for (const Entry& entry : m_entries) {
            // A project removed takes its tasks along; they are not told one by one.
            if (!entry.kept && m_newProjects.contains(entry.old.projectId)) {
                m_diff.removedTasks.push_back(
                    {entry.old.task->id, entry.old.task->title, std::string(entry.old.projectId)});
            }
        }
    }

private:
    // Siblings that stayed under the same parent, gathered per depth while the walk is under
    // that parent: their old places, in the new order, and who they are.
    struct Sibling {
        std::uint32_t ordinal;
        const std::string* id;
    };

    void indexOlder() {
        std::unordered_map<std::string_view, const Project*> newById;
        for (const Project& project : m_newer.projects) {
            newById.emplace(project.id, &project);
            m_newProjects.insert(project.id);
        }
        std::size_t inWindows = 0;
        for (const Project& project : m_older.projects) {
            const auto now = newById.find(project.id);
            const Window window =
                windowOf(&project.tasks, now == newById.end() ? nullptr : &now->second->tasks);
            m_windows.emplace(project.id, window);
            inWindows += window.oldEnd - window.first;
        }
        m_entries.reserve(inWindows);
        m_index.emplace(m_entries, inWindows);
        for (const Project& project : m_older.projects) {
            const Window window = m_windows.at(project.id);
            OutlineWalk walk;
            std::size_t row = 0;
            for (const Task& task : project.tasks) {
                const OutlineWalk::Step step = walk.next(task);
                if (row >= window.first && row < window.oldEnd) {
                    m_entries.push_back({{&task, project.id, step.parent, step.ordinal}, false});
                    m_index->put(static_cast<std::uint32_t>(m_entries.size() - 1));
                }
                ++row;
            }
        }
    }

    void walkNewer(const Project& project) {
        const auto known = m_windows.find(project.id);
        const bool projectIsNew = known == m_windows.end();
        const Window window = projectIsNew ? Window{0, 0, project.tasks.size()} : known->second;
        OutlineWalk walk;
        std::size_t row = 0;
        for (const Task& task : project.tasks) {
            const OutlineWalk::Step step = walk.next(task);
            settle(step.depth + 1);
            if (row++ < window.first || row > window.newEnd) {
                continue;
            }
            const std::optional<std::uint32_t> found = m_index->find(task.id);
            if (!found) {
                m_diff.taskMarks[task.id] = VersionDiff::TaskAdded;
                m_diff.tasksAdded += projectIsNew ? 0 : 1;
                continue;
            }
            Entry& entry = m_entries[*found];
            entry.kept = true;
            compare(entry.old, task, project, step);
        }
        settle(0);
    }

    void compare(const Place& old, const Task& task, const Project& project,
                 const OutlineWalk::Step& step) {
        std::uint8_t marks = 0;
        if (old.task->title != task.title) {
            marks |= VersionDiff::TaskEdited;
            ++m_diff.tasksEdited;
        }
        if (old.task->completed != task.completed) {
            marks |= task.completed ? VersionDiff::TaskTicked : VersionDiff::TaskUnticked;
            ++(task.completed ? m_diff.tasksTicked : m_diff.tasksUnticked);
        }
        if (old.projectId != project.id || old.parent != step.parent) {
            marks |= VersionDiff::TaskMoved;
        } else {
            if (m_stayed.size() <= step.depth) {
                m_stayed.resize(step.depth + 1);
            }
            m_stayed[step.depth].push_back({old.ordinal, &task.id});
        }
        if (marks) {
            m_diff.taskMarks[task.id] = marks;
        }
    }

    // The walk left the parents of the siblings gathered at `fromDepth` and deeper: which of
    // them moved is known now.
    void settle(std::size_t fromDepth) {
        for (std::size_t d = fromDepth; d < m_stayed.size(); ++d) {
            std::vector<Sibling>& siblings = m_stayed[d];
            if (siblings.size() > 1) {
                m_ordinals.clear();
                for (const Sibling& sibling : siblings) {
                    m_ordinals.push_back(sibling.ordinal);
                }
                const std::vector<bool> moved = movedAmong(m_ordinals);
                for (std::size_t i = 0; i < siblings.size(); ++i) {
                    if (moved[i]) {
                        m_diff.taskMarks[*siblings[i].id] |= VersionDiff::TaskMoved;
                    }
                }
            }
            siblings.clear();
        }
    }

    const LoadedWorkspace& m_older;
    const LoadedWorkspace& m_newer;
    VersionDiff& m_diff;
    std::unordered_set<std::string_view> m_newProjects;
    std::unordered_map<std::string_view, Window> m_windows; // by project of the older side
    std::vector<Entry> m_entries;
    std::optional<IdIndex> m_index;
    std::vector<std::vector<Sibling>> m_stayed;
    std::vector<std::size_t> m_ordinals;
};

// A project's notes stay when the project goes (they come back with it), so notes are
// counted on their own.
void compareNotes(const LoadedWorkspace& older, const LoadedWorkspace& newer, VersionDiff& diff) {
    const auto oldNotes = notesOf(older);
    const auto newNotes = notesOf(newer);
    for (const auto& [id, note] : newNotes) {
        const auto old = oldNotes.find(id);
        if (old == oldNotes.end()) {
            diff.noteMarks[id] = VersionDiff::RecordChange::Added;
            ++diff.notesAdded;
        } else if (old->second.text != note.text || old->second.color != note.color) {
            diff.noteMarks[id] = VersionDiff::RecordChange::Edited;
            ++diff.notesEdited;
        }
    }
    for (const auto& [id, note] : oldNotes) {
        if (!newNotes.contains(id)) {
            diff.removedNotes.push_back({id, note.text, note.projectId});
        }
    }
}

} // namespace

VersionDiff diffVersions(const LoadedWorkspace& older, const LoadedWorkspace& newer) {
    VersionDiff diff;
    compareProjects(older, newer, diff);
    TaskComparison(older, newer, diff).run();
    compareNotes(older, newer, diff);
    if (older.workspaceName.value_or(std::string()) !=
        newer.workspaceName.value_or(std::string())) {
        diff.newWorkspaceName = newer.workspaceName.value_or(std::string());
    }
    return diff;
}

QString summaryOf(const VersionDiff& diff) {
    if (diff.empty()) {
        return QStringLiteral("Nenhuma mudança no conteúdo");
    }
    QStringList parts;
    addCounts(parts, "tarefa", "tarefas",
              {{diff.tasksAdded, "adicionada"},
               {static_cast<int>(diff.removedTasks.size()), "removida"},
               {diff.tasksEdited, "editada"},
               {diff.tasksTicked, "concluída"},
               {diff.tasksUnticked, "reaberta"},
               {diff.tasksMoved, "movida"}});
    addProjects(parts, diff.addedProjects, "adicionado");
    addProjects(parts, diff.removedProjects, "removido");
    if (diff.renamedProjects.size() == 1) {
        const VersionDiff::Renamed& renamed = diff.renamedProjects.front();
        parts << QStringLiteral("projeto %1 renomeado para %2")
                     .arg(inQuotes(renamed.oldName), inQuotes(renamed.newName));
    } else if (diff.renamedProjects.size() > 1) {
        parts << QStringLiteral("%1 projetos renomeados").arg(diff.renamedProjects.size());
    }
    addCounts(parts, "nota", "notas",
              {{diff.notesAdded, "adicionada"},
               {static_cast<int>(diff.removedNotes.size()), "removida"},
               {diff.notesEdited, "editada"}});
    if (diff.newWorkspaceName) {
        parts
            << QStringLiteral("workspace renomeado para %1").arg(inQuotes(*diff.newWorkspaceName));
    }
    QString text = parts.join(QStringLiteral(", "));
    if (!text.isEmpty()) {
        text[0] = text[0].toUpper();
    }
    return text;
}

QString firstVersionSummary() {
    return QStringLiteral("Versão mais antiga guardada");
}

} // namespace quillbox
