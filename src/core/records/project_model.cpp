#include "core/records/project_model.h"

#include "core/records/record_error.h"
#include "core/records/record_fields.h"
#include "core/records/uuid.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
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

void renewRepeatedTaskIds(std::vector<Project>& projects) {
    // Found first, renewed after: nothing changes while the table points into the ids. A flat
    // open-addressed table of (hash tag, index) words rather than a node per id: at a million
    // tasks the nodes' allocations and their fresh pages cost more than the hashing.
    std::vector<const std::string*> ids;
    std::size_t total = 0;
    for (const Project& project : projects) {
        total += project.tasks.size();
    }
    if (total >= std::numeric_limits<std::uint32_t>::max()) {
        throw RecordError("too many tasks");
    }
    ids.reserve(total);
    std::size_t capacity = 16;
    while (capacity < 2 * total) {
        capacity *= 2;
    }
    const std::size_t mask = capacity - 1;
    std::vector<std::uint64_t> slots(capacity, 0); // 0: empty; else tag << 32 | index + 1
    std::vector<std::pair<std::size_t, std::size_t>> repeated; // project, row
    const std::hash<std::string_view> hashOf;
    for (std::size_t p = 0; p < projects.size(); ++p) {
        std::size_t row = 0;
        for (const Task& task : projects[p].tasks) {
            const std::size_t hash = hashOf(task.id);
            const std::uint64_t tag = static_cast<std::uint32_t>(hash >> 32);
            for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
                const std::uint64_t slot = slots[at];
                if (slot == 0) {
                    ids.push_back(&task.id);
                    slots[at] = tag << 32 | ids.size();
                    break;
                }
                if (slot >> 32 == tag && *ids[(slot & 0xFFFFFFFFu) - 1] == task.id) {
                    repeated.emplace_back(p, row);
                    break;
                }
            }
            ++row;
        }
    }
    for (const auto& [p, row] : repeated) {
        projects[p].tasks.mutableAt(row).id = newId();
    }
}

} // namespace quillbox
