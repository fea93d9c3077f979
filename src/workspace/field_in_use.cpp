/*
 * Patches an incoming workspace before it replaces the document, so that the text of the one
 * record being typed in survives. The entry function dispatches on the kind of field: tasks are
 * matched by id within the selected project, notes by id across the document's projects. Both
 * paths read the document and write only to `target`, and both return true only when they altered
 * it.
 */
#include "workspace/field_in_use.h"

#include "workspace/workspace_document.h"

#include <algorithm>
#include <unordered_map>

namespace quillbox {

namespace {

bool keepTask(const WorkspaceDocument& document, const std::string& taskId, LoadedWorkspace& target,
              const std::vector<int>& heldOutlines) {
    const int row = document.rowOf(taskId);
    if (row < 0) {
        return false;
    }
    const std::string projectId = document.selectedProjectId();
    const auto project = std::find_if(target.projects.begin(), target.projects.end(),
                                      [&](const Project& p) { return p.id == projectId; });
    if (project == target.projects.end()) {
        return false; // the whole project went; its outline is no row of the one on screen
    }
    const std::size_t index = std::size_t(project - target.projects.begin());
    // Indices follow `target.projects`; an empty or shorter vector means nothing is known to be
    // held, so the title is still checked.
    if (index < heldOutlines.size() && heldOutlines[index] >= 0) {
        return false; // the document keeps its own outline
    }
    const TaskList& here = document.currentTasks();
    const Task& mine = here[std::size_t(row)];
    TaskList& there = project->tasks;
    const auto found = std::find_if(there.begin(), there.end(),
                                    [&](const Task& task) { return task.id == mine.id; });
    if (found != there.end()) {
        if (found->title == mine.title) {
            return false;
        }
        // Only the title is carried over; the task's other fields keep the incoming values.
        there.mutableAt(std::size_t(found - there.begin())).title = mine.title;
        return true;
    }
    // Removed there: back after the nearest task above it here that the other side kept, at
    // its level as far as the rows around it allow.
    std::unordered_map<std::string_view, std::size_t> rowThere;
    // The keys view ids stored in `there`, so the map must not be read after the insertion below.
    for (std::size_t i = 0; i < there.size(); ++i) {
        rowThere.emplace(there[i].id, i);
    }
    std::size_t at = 0;
    for (int above = row - 1; above >= 0; --above) {
        if (const auto kept = rowThere.find(here[std::size_t(above)].id); kept != rowThere.end()) {
            at = kept->second + 1;
            break;
        }
    }
    // A task may sit at most one level below the row above it, and the first row only at 0. With 1
    // above and 3 below, both limits are 2, so a task from level 0 returns at 2.
    const std::int64_t highest = at > 0 ? there[at - 1].indentLevel + 1 : 0;
    const std::int64_t lowest =
        at < there.size() ? std::max<std::int64_t>(there[at].indentLevel - 1, 0) : 0;
    Task restored = mine;
    // The inner min keeps the clamp's bounds in order: at the top, a next row at level 2 gives
    // lowest 1 but highest 0.
    restored.indentLevel = std::clamp(mine.indentLevel, std::min(lowest, highest), highest);
    there.insert(there.begin() + std::ptrdiff_t(at), std::move(restored));
    return true;
}

bool keepNote(const WorkspaceDocument& document, const std::string& noteId,
              LoadedWorkspace& target) {
    for (const auto& entryHere : document.notesByProject()) {
        const std::string& projectId = entryHere.first;
        const std::vector<Note>& notes = entryHere.second;
        const auto mine =
            std::find_if(notes.begin(), notes.end(), [&](const Note& n) { return n.id == noteId; });
        if (mine == notes.end()) {
            continue;
        }
        auto entry = std::find_if(target.notesRaw.begin(), target.notesRaw.end(),
                                  [&](const auto& e) { return e.first == projectId; });
        if (entry == target.notesRaw.end()) {
            target.notesRaw.emplace_back(projectId, std::vector<Json>{});
            // Appending may reallocate, so the iterator is taken afresh.
            entry = target.notesRaw.end() - 1;
        }
        for (Json& stored : entry->second) {
            if (stored.contains("id") && stored["id"] == noteId) {
                // A stored note without text counts as different and receives it.
                if (stored.contains("text") && stored["text"] == mine->text) {
                    return false;
                }
                stored["text"] = mine->text;
                return true;
            }
        }
        // Removed there: back where it stands here, as far as the other notes allow.
        const std::size_t position =
            std::min<std::size_t>(std::size_t(mine - notes.begin()), entry->second.size());
        // The index is capped at the list's length: a note third here (index 2) goes to index 1
        // when one note remains there.
        entry->second.insert(entry->second.begin() + std::ptrdiff_t(position), mine->toJson());
        return true;
    }
    return false;
}

} // namespace

bool keepFieldInUse(const WorkspaceDocument& document, const FieldInUse& field,
                    LoadedWorkspace& target, const std::vector<int>& heldOutlines,
                    bool notesAsHeld) {
    if (field.id.empty()) {
        return false;
    }
    if (field.kind == FieldInUse::Kind::Task) {
        return keepTask(document, field.id, target, heldOutlines);
    }
    return !notesAsHeld && keepNote(document, field.id, target);
}

} // namespace quillbox
