#include "core/records/project_model.h"

#include "core/records/record_error.h"
#include "core/records/record_fields.h"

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
    project.name = optionalString(json, "name", "Sem nome");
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

} // namespace quillbox
