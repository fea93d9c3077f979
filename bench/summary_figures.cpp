/*
 * Times how long it takes to compare two versions of a workspace and put the difference into
 * words. The same file is loaded twice and only the second copy is edited, in memory. Each run
 * then compares these two fixed copies, so the work is the same from run to run. The edit
 * positions come from plain arithmetic on the list sizes, so the same file is edited in the same
 * places.
 */
#include "summary_figures.h"

#include "bench_clock.h"

#include "core/records/note_model.h"
#include "core/records/uuid.h"
#include "core/storage/local_storage_service.h"
#include "core/storage/version_diff.h"

#include <algorithm>

namespace quillbox::bench {

namespace {

// A day's work spread over every project.
void editAllOver(LoadedWorkspace& w) {
    for (Project& project : w.projects) {
        TaskList& tasks = project.tasks;
        const std::size_t n = tasks.size();
        // With 200 tasks, i takes 0, 1 and 2: tasks 0, 97 and 194 are retitled, and 13, 110 and
        // 199 have their tick flipped, the last held back from 207 by the min.
        for (std::size_t i = 0; i < 30 && i * 97 < n; ++i) {
            Task& task = tasks.mutableAt(i * 97);
            task.title += " (revisto)";
            tasks.mutableAt(std::min(n - 1, i * 97 + 13)).completed ^= true;
        }
        // A top-level task with its subtasks moved to the end.
        for (std::size_t i = n / 2; i < tasks.size(); ++i) {
            if (tasks[i].indentLevel == 0) {
                // The block reaches to the next level 0 task, so subtasks travel with their
                // parent.
                std::size_t end = i + 1;
                while (end < tasks.size() && tasks[end].indentLevel > 0) {
                    ++end;
                }
                std::vector<Task> block = tasks.take(i, end - i);
                tasks.insert(tasks.end(), std::move(block));
                break;
            }
        }
        // Leaves removed, and new tasks at the top level.
        for (std::size_t i = 0; i < 30 && !tasks.empty(); ++i) {
            const std::size_t at = (i * 331) % tasks.size();
            // A task goes only when the next one is no deeper, so no subtask loses its parent.
            if (at + 1 < tasks.size() && tasks[at + 1].indentLevel <= tasks[at].indentLevel) {
                tasks.erase(tasks.begin() + static_cast<std::ptrdiff_t>(at));
            }
        }
        for (int i = 0; i < 30; ++i) {
            tasks.push_back(Task(newId(), "nova tarefa " + std::to_string(i)));
        }
    }
    if (w.projects.size() > 2) {
        w.projects.front().name += " (renomeado)";
        w.projects.erase(w.projects.begin() + 1);
    }
    if (!w.notesRaw.empty() && !w.notesRaw.front().second.empty()) {
        Note note = Note::fromJson(w.notesRaw.front().second.front());
        note.text += " mais uma linha";
        w.notesRaw.front().second.front() = note.toJson();
    }
}

} // namespace

SummaryFigures measureSummary(const QString& path, int runs) {
    const LocalStorageService storage(path);
    const LoadedWorkspace older = storage.loadWorkspaceSync();
    LoadedWorkspace newer = storage.loadWorkspaceSync();
    editAllOver(newer);
    SummaryFigures figures;
    for (const Project& project : older.projects) {
        figures.tasks += static_cast<int>(project.tasks.size());
    }
    for (int i = 0; i < runs; ++i) {
        // Loading and editing stay outside the clock; the summary text is inside it.
        const double start = nowMs();
        const VersionDiff diff = diffVersions(older, newer);
        figures.summary = summaryOf(diff);
        figures.samples.push_back(nowMs() - start);
    }
    return figures;
}

} // namespace quillbox::bench
