/*
 * Converts projects to and from JSON, leaving each task to Task, and renews task ids that occur
 * twice. Reading a project does not look for repeated ids; that is a separate pass, which needs
 * all the projects together.
 */
#include "core/records/project_model.h"

#include "core/records/record_error.h"
#include "core/records/record_fields.h"
#include "core/records/uuid.h"

#include <string_view>
#include <unordered_set>
#include <utility>

namespace quillbox {

Project::Project(std::string id, std::string name, TaskList tasks)
    : id(std::move(id)), name(std::move(name)), tasks(std::move(tasks)) {}

Json Project::toJson() const {
    Json json = Json::object();
    json["id"] = id;
    json["name"] = name;
    Json taskArray = Json::array();
    for (const Task& task : tasks) {
        taskArray.push_back(task.toJson());
    }
    json["tasks"] = std::move(taskArray);
    return json;
}

Project Project::fromJson(const Json& json) {
    using namespace recordfields;
    requireObject(json, "project");
    Project project;
    project.id = requiredId(json);
    // Only an absent or null name gets the fallback; an empty string is kept.
    project.name = optionalString(json, "name", "Sem nome");
    // Without "tasks" the project keeps its empty list.
    if (const Json* taskArray = optionalArray(json, "tasks")) {
        std::vector<Task> tasks;
        tasks.reserve(taskArray->size());
        for (const Json& element : *taskArray) {
            if (!element.is_object()) {
                throw RecordError("a task is not a JSON object");
            }
            tasks.push_back(Task::fromJson(element));
        }
        project.tasks = std::move(tasks);
    }
    return project;
}

void renewRepeatedTaskIds(std::vector<Project>& projects) {
    // Found first, renewed after: nothing changes while the set points into the ids.
    std::size_t total = 0;
    for (const Project& project : projects) {
        total += project.tasks.size();
    }
    // Holds views into the ids, so no id may change while it is in use.
    std::unordered_set<std::string_view> seen;
    seen.reserve(total);
    std::vector<std::pair<std::size_t, std::size_t>> repeated; // project, row
    for (std::size_t p = 0; p < projects.size(); ++p) {
        std::size_t row = 0;
        for (const Task& task : projects[p].tasks) {
            // insert reports false for an id already present. With ids a, b, a only the third row
            // is listed, so the first holder keeps its id.
            if (!seen.insert(task.id).second) {
                repeated.emplace_back(p, row);
            }
            ++row;
        }
    }
    for (const auto& [p, row] : repeated) {
        // From here on views in `seen` may dangle, so it must not be read again.
        projects[p].tasks.mutableAt(row).id = newId();
    }
}

} // namespace quillbox
