#include "core/records/task_model.h"

#include "core/records/record_error.h"
#include "core/records/record_fields.h"
#include "core/records/uuid.h"

#include <cmath>
#include <limits>
#include <utility>

namespace quillbox {

namespace {

using namespace recordfields;

// Reads every member except "children" into `task`; gives the children array, or nullptr
// when there are none to read.
const Json* readOwnMembers(const Json& json, Task& task) {
    requireObject(json, "task");
    task.id = requiredId(json);
    task.title = optionalString(json, "title", {});
    if (const Json* completed = optionalMember(json, "completed")) {
        if (!completed->is_boolean()) {
            throw RecordError("\"completed\" is not a boolean");
        }
        task.completed = completed->get<bool>();
    }
    if (const Json* level = optionalMember(json, "indentLevel")) {
        task.indentLevel = readIndentLevel(*level);
    }
    // Anything but true reads as unfolded: a fold is never a reason for a record to fail.
    const Json* collapsed = optionalMember(json, "collapsed");
    task.collapsed = collapsed != nullptr && collapsed->is_boolean() && collapsed->get<bool>();
    const Json* children = optionalArray(json, "children");
    return children != nullptr && !children->empty() ? children : nullptr;
}

} // namespace

Task::Task(std::string id, std::string title, bool completed, std::int64_t indentLevel)
    : id(std::move(id)), title(std::move(title)), completed(completed), indentLevel(indentLevel) {}

Task::Task(const Task& other)
    : id(other.id), title(other.title), completed(other.completed), indentLevel(other.indentLevel),
      collapsed(other.collapsed) {
    // Each level's vector is reserved before it is filled, so the pointers kept on the
    // stack stay valid.
    std::vector<std::pair<const Task*, Task*>> stack;
    if (!other.children.empty()) {
        stack.emplace_back(&other, this);
    }
    while (!stack.empty()) {
        const auto [source, target] = stack.back();
        stack.pop_back();
        target->children.reserve(source->children.size());
        for (const Task& child : source->children) {
            Task& copy = target->children.emplace_back(child.id, child.title, child.completed,
                                                       child.indentLevel);
            copy.collapsed = child.collapsed;
            if (!child.children.empty()) {
                stack.emplace_back(&child, &copy);
            }
        }
    }
}

Task& Task::operator=(const Task& other) {
    if (this != &other) {
        Task copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Task& Task::operator=(Task&& other) noexcept {
    if (this != &other) {
        // `other` may sit inside our own subtree: keep the old children alive until it has
        // been taken over.
        std::vector<Task> old = std::move(children);
        id = std::move(other.id);
        title = std::move(other.title);
        completed = other.completed;
        indentLevel = other.indentLevel;
        collapsed = other.collapsed;
        children = std::move(other.children);
    }
    return *this;
}

Task::~Task() {
    if (children.empty()) {
        return;
    }
    // Unlink the subtree into a worklist so that no destructor runs with children left.
    std::vector<Task> pending = std::move(children);
    while (!pending.empty()) {
        Task last = std::move(pending.back());
        pending.pop_back();
        for (Task& child : last.children) {
            pending.push_back(std::move(child));
        }
        last.children.clear(); // only emptied husks remain
    }
}

Json Task::toJson() const {
    Json root;
    // Each "children" array is sized before any element is filled, so the element
    // pointers kept on the stack stay valid.
    std::vector<std::pair<const Task*, Json*>> stack{{this, &root}};
    while (!stack.empty()) {
        const auto [task, out] = stack.back();
        stack.pop_back();
        *out = Json::object();
        (*out)["id"] = task->id;
        (*out)["title"] = task->title;
        (*out)["completed"] = task->completed;
        (*out)["indentLevel"] = task->indentLevel;
        if (task->collapsed) {
            (*out)["collapsed"] = true;
        }
        (*out)["children"] = Json::array();
        auto& children = (*out)["children"].get_ref<Json::array_t&>();
        children.resize(task->children.size());
        for (std::size_t i = 0; i < children.size(); ++i) {
            stack.emplace_back(&task->children[i], &children[i]);
        }
    }
    return root;
}

Task Task::fromJson(const Json& json) {
    Task root;
    // Children vectors are reserved before they are filled, so the task pointers stay valid.
    std::vector<std::pair<const Json*, Task*>> stack;
    if (const Json* children = readOwnMembers(json, root)) {
        stack.emplace_back(children, &root);
    }
    while (!stack.empty()) {
        const auto [array, parent] = stack.back();
        stack.pop_back();
        parent->children.reserve(array->size());
        for (const Json& element : *array) {
            if (!element.is_object()) {
                throw RecordError("a child task is not a JSON object");
            }
            Task& child = parent->children.emplace_back();
            if (const Json* children = readOwnMembers(element, child)) {
                stack.emplace_back(children, &child);
            }
        }
    }
    return root;
}

Task newTask() {
    return Task(newId());
}

std::int64_t readIndentLevel(const Json& value) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    switch (value.type()) {
    case Json::value_t::number_integer:
        return value.get<std::int64_t>();
    case Json::value_t::number_unsigned: {
        const auto number = value.get<std::uint64_t>();
        return number > static_cast<std::uint64_t>(kMax) ? kMax : static_cast<std::int64_t>(number);
    }
    case Json::value_t::number_float: {
        const double number = value.get<double>();
        if (!std::isfinite(number)) {
            return std::isnan(number) ? 0 : (number > 0 ? kMax : kMin);
        }
        // 2^63: converting anything at or beyond it would be undefined behaviour.
        constexpr double kTwoTo63 = 9.2233720368547758e18;
        if (number >= kTwoTo63) {
            return kMax;
        }
        if (number <= -kTwoTo63) {
            return kMin;
        }
        return static_cast<std::int64_t>(number); // truncates toward zero
    }
    default:
        throw RecordError("\"indentLevel\" is not a number");
    }
}

Task fieldsOf(const Task& task) {
    Task fields(task.id, task.title, task.completed, task.indentLevel);
    fields.collapsed = task.collapsed;
    return fields;
}

} // namespace quillbox
