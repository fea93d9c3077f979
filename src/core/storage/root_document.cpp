/*
 * Turns the bytes of a workspace file into a JSON root and picks records out of it. parse() builds
 * on plainTextOf(), and its result goes to the member readers by pointer. Each of them looks up
 * one member and leaves the root unchanged, so they can run in any order.
 */
#include "core/storage/root_document.h"

#include "core/records/record_error.h"
#include "core/records/utf8.h"
#include "core/storage/envelope.h"
#include "core/storage/json_reader.h"
#include "core/storage/task_tree.h"

#include <algorithm>
#include <string_view>

namespace quillbox::rootdocument {

// `raw` only points into `bytes`, but the returned string owns its text and may outlive them.
std::string plainTextOf(const QByteArray& bytes) {
    const std::string_view raw(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return envelope::looksLikeEnvelope(raw) ? envelope::decrypt(raw) : std::string(raw);
}

std::optional<Json> parse(const QByteArray& bytes) {
    const std::string text = plainTextOf(bytes);
    // Tested after decryption, because it is the text inside the envelope that has to be UTF-8.
    if (!utf8::isValid(text)) {
        return std::nullopt;
    }
    auto parsed = jsonreader::parse(text);
    if (!parsed || !parsed->is_object()) {
        return std::nullopt;
    }
    return parsed;
}

std::vector<Project> projectsOf(const Json* root) {
    std::vector<Project> projects;
    if (root == nullptr) {
        return projects;
    }
    const auto member = root->find("projects");
    // A missing or mistyped list reads as no projects, not as an error.
    if (member == root->end() || !member->is_array()) {
        return projects;
    }
    projects.reserve(member->size());
    for (const Json& element : *member) {
        projects.push_back(Project::fromJson(element));
    }

    for (Project& project : projects) {
        std::vector<Task> tasks = project.tasks.take(0, project.tasks.size());
        // One task with children marks the whole project as a tree. Levels then come from the
        // nesting alone: a child of a top-level task gets 1, whatever level was stored with it.
        const bool storedAsTree = std::any_of(tasks.begin(), tasks.end(),
                                              [](const Task& t) { return !t.children.empty(); });
        if (storedAsTree) {
            tasks = tasktree::flattenTree(tasks);
        } else {
            // A flat list keeps its stored levels, only brought into range: -3 becomes 0.
            for (Task& task : tasks) {
                task.indentLevel =
                    std::clamp<std::int64_t>(task.indentLevel, 0, tasktree::kMaxStoredLevel);
            }
        }
        project.tasks = std::move(tasks);
    }
    // Runs last, when nested tasks have become list entries, and over all projects together.
    renewRepeatedTaskIds(projects);
    return projects;
}

NotesRaw notesRawOf(const Json* root) {
    NotesRaw notes;
    if (root == nullptr) {
        return notes;
    }
    const auto member = root->find("notesByProject");
    if (member == root->end() || !member->is_object()) {
        return notes;
    }
    for (auto it = member->begin(); it != member->end(); ++it) {
        // A value that is no array drops its project id from the result, while an empty array
        // keeps the id with no notes.
        if (!it->is_array()) {
            continue;
        }
        std::vector<Json> objects;
        // Every element, also one that is no note: the editor keeps what it cannot read.
        for (const Json& element : *it) {
            objects.push_back(copyJson(element));
        }
        notes.emplace_back(it.key(), std::move(objects));
    }
    return notes;
}

std::optional<std::string> workspaceNameOf(const Json* root) {
    if (root == nullptr) {
        return std::nullopt;
    }
    const auto member = root->find("workspaceName");
    // Null counts as absent, but an empty string is returned as a name.
    if (member == root->end() || member->is_null()) {
        return std::nullopt;
    }
    if (!member->is_string()) {
        throw RecordError("\"workspaceName\" is not a string");
    }
    return member->get<std::string>();
}

ThemeMode themeModeOf(const Json* root) {
    if (root == nullptr) {
        return ThemeMode::Dark;
    }
    const auto member = root->find("themeMode");
    if (member == root->end() || !member->is_string()) {
        return ThemeMode::Dark;
    }
    // A string that parseThemeMode() does not know ends in dark too, like a missing member.
    return parseThemeMode(member->get_ref<const std::string&>()).value_or(ThemeMode::Dark);
}

} // namespace quillbox::rootdocument
