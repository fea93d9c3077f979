#pragma once

#include "core/records/json.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quillbox {

// One line of a project's outline. In memory a project holds a flat list in outline order
// (children empty, depth given by indentLevel); the nested form exists only in stored files.
//
// Stored trees may be arbitrarily deep, so nothing here recurses on depth: reading,
// writing, copying and destroying a task all walk its subtree with an explicit stack.
struct Task {
    std::string id;
    std::string title;
    bool completed = false;
    std::int64_t indentLevel = 0;
    // The subtree is folded in the outline. Stored only when true.
    bool collapsed = false;
    std::vector<Task> children;

    Task() = default;
    Task(std::string id, std::string title = {}, bool completed = false,
         std::int64_t indentLevel = 0);
    Task(const Task& other);
    Task(Task&& other) noexcept = default;
    Task& operator=(const Task& other);
    Task& operator=(Task&& other) noexcept;
    ~Task();

    // {"id","title","completed","indentLevel",["collapsed":true,]"children"} in that order.
    Json toJson() const;
    // Throws RecordError when the object breaks a read rule.
    static Task fromJson(const Json& json);
};

// The fields of a task record (its fold included) without its children.
Task fieldsOf(const Task& task);

// A task as the editor creates it: new id, empty title, open, level 0.
Task newTask();

// Reads a JSON "indentLevel" number: integers as they are, fractions truncated toward zero
// and saturated to the 64-bit range. Throws RecordError for a non-number.
std::int64_t readIndentLevel(const Json& value);

} // namespace quillbox
