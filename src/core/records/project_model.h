#pragma once

#include "core/records/json.h"
#include "core/records/task_model.h"

#include <string>
#include <vector>

namespace quillbox {

struct Project {
    std::string id;
    std::string name;
    std::vector<Task> tasks;

    Project() = default;
    Project(std::string id, std::string name, std::vector<Task> tasks = {});

    // {"id","name","tasks"} in that order; tasks are written as they are held.
    Json toJson() const;
    // Throws RecordError when the object breaks a read rule; "name" absent/null gives "Sem nome".
    static Project fromJson(const Json& json);
};

} // namespace quillbox
