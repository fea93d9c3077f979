#include "core/storage/version_diff.h"

#include "core/records/note_model.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace quillbox {

namespace {

// Where a task stands in its version.
struct Place {
    const Task* task = nullptr;
    std::string_view projectId;
    std::string_view parent; // empty at the top of its project
    // Its place among the siblings that both versions have (under the same parent).
    std::size_t ordinal = 0;
};
using Places = std::unordered_map<std::string_view, Place>;

// Walks a version's outlines in order, telling each task its parent.
template <typename Visit> void walkTasks(const LoadedWorkspace& version, Visit visit) {
    std::vector<std::string_view> path; // ancestors of the task being visited
    for (const Project& project : version.projects) {
        path.clear();
        for (const Task& task : project.tasks) {
            const auto depth = std::min(static_cast<std::size_t>(std::max<std::int64_t>(
                                            0, task.indentLevel)),
                                        path.size());
            path.resize(depth);
            visit(project, task, depth, depth ? path[depth - 1] : std::string_view());
            path.push_back(task.id);
        }
    }
}

// Each task's place. The ordinal counts only the siblings that `kept` holds (ids of the other
// version): a task added or removed beside another does not move it.
template <typename Kept> Places placesOf(const LoadedWorkspace& version, Kept kept) {
    Places places;
    std::size_t count = 0;
    for (const Project& project : version.projects) {
        count += project.tasks.size();
    }
    places.reserve(count);
    // The kept children seen so far of each ancestor (and of the project).
    std::vector<std::size_t> keptChildren;
    const Project* current = nullptr;
    walkTasks(version, [&](const Project& project, const Task& task, std::size_t depth,
                           std::string_view parent) {
        if (&project != current) {
            current = &project;
            keptChildren.clear();
        }
        keptChildren.resize(depth + 1);
        places[task.id] = {&task, project.id, parent, keptChildren[depth]};
        if (kept(task.id)) {
            ++keptChildren[depth];
        }
        keptChildren.push_back(0);
    });
    return places;
}

// The fewest tasks to call moved among siblings that stayed under one parent: those outside
// a longest run whose old order the new order keeps. `group` holds their old ordinals in the
// new order.
std::vector<bool> movedAmong(const std::vector<std::size_t>& group) {
    // Patience sorting: tails[k] is the index of the smallest last ordinal of a rising run of
    // length k + 1; links lead back through each run.
    std::vector<std::size_t> tails;
    std::vector<std::ptrdiff_t> links(group.size(), -1);
    for (std::size_t i = 0; i < group.size(); ++i) {
        const auto at = std::lower_bound(tails.begin(), tails.end(), group[i],
                                         [&](std::size_t t, std::size_t value) {
                                             return group[t] < value;
                                         });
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
    for (const auto& [projectId, stored] : version.notesRaw) {
        for (const Json& object : stored) {
            try {
                Note note = Note::fromJson(object);
                notes[note.id] = {std::move(note.text), note.color, projectId};
            } catch (const std::exception&) {
            }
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
    return taskMarks.empty() && projectMarks.empty() && noteMarks.empty() &&
           removedTasks.empty() && removedNotes.empty() && removedProjects.empty() &&
           !newWorkspaceName;
}

VersionDiff diffVersions(const LoadedWorkspace& older, const LoadedWorkspace& newer) {
    VersionDiff diff;

    // Projects.
    std::unordered_map<std::string_view, const Project*> oldProjects;
    std::unordered_set<std::string_view> newProjects;
    for (const Project& project : older.projects) {
        oldProjects.emplace(project.id, &project);
    }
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

    // Tasks: the ids of each side first, then each task's place among the tasks both keep.
    std::unordered_set<std::string_view> oldIds;
    std::unordered_set<std::string_view> newIds;
    walkTasks(older, [&](const Project&, const Task& task, std::size_t, std::string_view) {
        oldIds.insert(task.id);
    });
    walkTasks(newer, [&](const Project&, const Task& task, std::size_t, std::string_view) {
        newIds.insert(task.id);
    });
    const Places before =
        placesOf(older, [&](std::string_view id) { return newIds.contains(id); });
    const Places after = placesOf(newer, [&](std::string_view id) { return oldIds.contains(id); });
    // Siblings that stayed under the same parent, by parent (the project for the top), in
    // the new order: their old ordinals, and who they are.
    struct Sibling {
        std::size_t ordinal;
        const std::string* id;
    };
    std::unordered_map<std::string_view, std::vector<Sibling>> stayed;
    for (const Project& project : newer.projects) {
        const bool projectIsNew = !oldProjects.contains(project.id);
        for (const Task& task : project.tasks) {
            const auto was = before.find(task.id);
            if (was == before.end()) {
                diff.taskMarks[task.id] = VersionDiff::TaskAdded;
                diff.tasksAdded += projectIsNew ? 0 : 1;
                continue;
            }
            const Place& old = was->second;
            const Place& now = after.at(task.id);
            std::uint8_t marks = 0;
            if (old.task->title != task.title) {
                marks |= VersionDiff::TaskEdited;
                ++diff.tasksEdited;
            }
            if (old.task->completed != task.completed) {
                marks |= task.completed ? VersionDiff::TaskTicked : VersionDiff::TaskUnticked;
                ++(task.completed ? diff.tasksTicked : diff.tasksUnticked);
            }
            if (old.projectId != now.projectId || old.parent != now.parent) {
                marks |= VersionDiff::TaskMoved;
            } else {
                stayed[now.parent.empty() ? now.projectId : now.parent].push_back(
                    {old.ordinal, &task.id});
            }
            if (marks) {
                diff.taskMarks[task.id] = marks;
            }
        }
    }
    for (const auto& [parent, siblings] : stayed) {
        std::vector<std::size_t> ordinals;
        ordinals.reserve(siblings.size());
        for (const Sibling& sibling : siblings) {
            ordinals.push_back(sibling.ordinal);
        }
        const std::vector<bool> moved = movedAmong(ordinals);
        for (std::size_t i = 0; i < siblings.size(); ++i) {
            if (moved[i]) {
                diff.taskMarks[*siblings[i].id] |= VersionDiff::TaskMoved;
            }
        }
    }
    for (const auto& [id, marks] : diff.taskMarks) {
        diff.tasksMoved += (marks & VersionDiff::TaskMoved) ? 1 : 0;
    }
    for (const Project& project : older.projects) {
        if (!newProjects.contains(project.id)) {
            continue; // gone with its project
        }
        for (const Task& task : project.tasks) {
            if (!newIds.contains(task.id)) {
                diff.removedTasks.push_back({task.id, task.title, project.id});
            }
        }
    }

    // Notes. A project's notes stay when the project goes (they come back with it), so
    // notes are counted on their own.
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

    if (older.workspaceName.value_or(std::string()) != newer.workspaceName.value_or(std::string())) {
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
        parts << QStringLiteral("workspace renomeado para %1").arg(inQuotes(*diff.newWorkspaceName));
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
