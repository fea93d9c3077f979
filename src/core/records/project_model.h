#pragma once

#include "core/records/json.h"
#include "core/records/task_list.h"
#include "core/records/task_model.h"

#include <string>
#include <vector>

namespace quillbox {

struct Project {
    std::string id;
    std::string name;
    // Shared in blocks: a copy of a project costs little, whatever its size.
    TaskList tasks;

    Project() = default;
    Project(std::string id, std::string name, TaskList tasks = {});

    // {"id","name","tasks"} in that order; tasks are written as they are held.
    Json toJson() const;
    // Throws RecordError when the object breaks a read rule; "name" absent/null gives "Sem nome".
    static Project fromJson(const Json& json);
};

// Two rows with one id would share their editing state: each task whose id an earlier one
// (in this or an earlier project) already has gets a new id. Ids are unique across projects,
// as a task moved between them keeps its own.
void renewRepeatedTaskIds(std::vector<Project>& projects);

} // namespace quillbox
