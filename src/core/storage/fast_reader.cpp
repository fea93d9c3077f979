#include "core/storage/fast_reader.h"

#include "core/records/record_error.h"
#include "core/records/side_by_side.h"
#include "core/storage/task_tree.h"

#include <simdjson.h>

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace quillbox::fastreader {

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// Thrown to give the document to the general reader.
struct Decline {};

// Below this much text the projects are read on the calling thread: threads would cost more
// than they save.
constexpr std::size_t kParallelFrom = std::size_t{1} << 20;

// Unwraps a simdjson result. A type mismatch, such as asking a number for its string, throws and
// so abandons the whole document rather than one member.
template <typename T> T take(simdjson::simdjson_result<T> result) {
    T value;
    if (std::move(result).get(value) != simdjson::SUCCESS) {
        throw Decline{};
    }
    return value;
}

std::string_view stringOf(element e) {
    return take(e.get_string());
}

// The JSON value as the general reader builds it: non-negative integers unsigned, a repeated
// name keeps its first place and takes the last value. Nesting is at most simdjson's depth
// limit, so recursion is bounded.
Json toJson(element e) {
    switch (e.type()) {
    case element_type::ARRAY: {
        Json array = Json::array();
        auto& items = array.get_ref<Json::array_t&>();
        for (element item : take(e.get_array())) {
            items.push_back(toJson(item));
        }
        return array;
    }
    case element_type::OBJECT: {
        Json object = Json::object();
        // The cast reaches the vector beneath the ordered map, so appending skips the map's own
        // linear search for the name; `index` finds duplicates instead.
        auto& members = static_cast<Json::object_t::Container&>(object.get_ref<Json::object_t&>());
        std::unordered_map<std::string_view, std::size_t> index;
        for (auto field : take(e.get_object())) {
            const std::string_view key = field.key;
            // Maps a name to its position in `members`: {"a":1,"b":2,"a":3} ends as a=3, b=2.
            const auto [it, added] = index.try_emplace(key, members.size());
            if (added) {
                members.emplace_back(std::string(key), toJson(field.value));
            } else {
                members[it->second].second = toJson(field.value);
            }
        }
        return object;
    }
    case element_type::INT64: {
        const std::int64_t value = take(e.get_int64());
        // simdjson reports integers up to the int64 maximum as INT64, also positive ones: 5 is
        // stored unsigned, -5 signed.
        return value < 0 ? Json(value) : Json(static_cast<std::uint64_t>(value));
    }
    case element_type::UINT64:
        return Json(take(e.get_uint64()));
    case element_type::DOUBLE:
        return Json(take(e.get_double()));
    case element_type::STRING:
        return Json(std::string(stringOf(e)));
    case element_type::BOOL:
        return Json(take(e.get_bool()));
    case element_type::NULL_VALUE:
        return Json(nullptr);
    }
    throw Decline{};
}

// A null pointer stands for a member that was not found, so absent and JSON null are treated
// alike.
bool isNull(const element* e) {
    return e == nullptr || e->is_null();
}

// A member that is absent or null reads as the fallback; any other non-string declines.
std::string optionalString(const element* e, std::string_view fallback) {
    return std::string(isNull(e) ? fallback : stringOf(*e));
}

// Rewraps the number as Json so that readIndentLevel alone decides how integers and fractions
// become a level. Strings and booleans decline.
std::int64_t levelOf(element e) {
    switch (e.type()) {
    case element_type::INT64:
        return readIndentLevel(Json(take(e.get_int64())));
    case element_type::UINT64:
        return readIndentLevel(Json(take(e.get_uint64())));
    case element_type::DOUBLE:
        return readIndentLevel(Json(take(e.get_double())));
    default:
        throw Decline{};
    }
}

// The members of a stored task that are read, each a place in the task's fields.
enum TaskSlot { kId, kTitle, kCompleted, kLevel, kCollapsed, kChildren, kSlots };

// The place of the member named `key`; -1 for a member that is not read.
int taskSlotOf(std::string_view key) {
    if (key == "id") {
        return kId;
    }
    if (key == "title") {
        return kTitle;
    }
    if (key == "completed") {
        return kCompleted;
    }
    if (key == "indentLevel") {
        return kLevel;
    }
    if (key == "collapsed") {
        return kCollapsed;
    }
    if (key == "children") {
        return kChildren;
    }
    return -1;
}

// One project's "tasks": read depth first into a flat list, as loading holds outlines, cut
// into the runs the list keeps as its blocks so that no task is moved after it is read.
TaskList readOutline(simdjson::dom::array top) {
    struct Frame {
        simdjson::dom::array::iterator next;
        simdjson::dom::array::iterator end;
        std::int64_t depth;
    };
    std::vector<std::vector<Task>> runs;
    std::vector<std::int64_t> depths;
    bool nested = false;
    std::vector<Frame> stack{{top.begin(), top.end(), 0}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.end) {
            stack.pop_back();
            continue;
        }
        const element item = *frame.next;
        ++frame.next;
        const std::int64_t depth = frame.depth;
        // A repeated name takes its last value, as in the general reader.
        element fields[kSlots];
        const element* found[kSlots] = {};
        for (auto field : take(item.get_object())) {
            if (const int slot = taskSlotOf(field.key); slot >= 0) {
                fields[slot] = field.value;
                found[slot] = &fields[slot];
            }
        }
        const element* id = found[kId];
        const element* title = found[kTitle];
        const element* completed = found[kCompleted];
        const element* level = found[kLevel];
        const element* children = found[kChildren];
        if (isNull(id)) {
            throw Decline{};
        }
        if (runs.empty() || runs.back().size() == TaskList::kRunSize) {
            runs.emplace_back().reserve(TaskList::kRunSize);
        }
        Task& task =
            runs.back().emplace_back(std::string(stringOf(*id)), optionalString(title, {}));
        if (!isNull(completed)) {
            task.completed = take(completed->get_bool());
        }
        if (!isNull(level)) {
            task.indentLevel = levelOf(*level);
        }
        // Anything but true reads as unfolded, never as a failure.
        if (const element* collapsed = found[kCollapsed]) {
            bool value = false;
            task.collapsed = collapsed->get_bool().get(value) == simdjson::SUCCESS && value;
        }
        depths.push_back(depth);
        if (!isNull(children)) {
            const simdjson::dom::array list = take(children->get_array());
            if (list.begin() != list.end()) {
                nested = true;
                stack.push_back({list.begin(), list.end(), depth + 1});
            }
        }
    }
    std::size_t i = 0;
    for (std::vector<Task>& run : runs) {
        for (Task& task : run) {
            // A stored tree gives every task its depth; a flat list keeps its levels, clamped.
            task.indentLevel =
                nested ? depths[i]
                       : std::clamp<std::int64_t>(task.indentLevel, 0, tasktree::kMaxStoredLevel);
            ++i;
        }
    }
    return TaskList::fromRuns(std::move(runs));
}

// The last of a repeated name wins. A missing id declines, missing tasks leave the outline empty,
// and an empty name stays empty because the fallback is only for absent or null.
Project readProject(element e) {
    const element *id = nullptr, *name = nullptr, *tasks = nullptr;
    element fields[3];
    for (auto field : take(e.get_object())) {
        const std::string_view key = field.key;
        if (key == "id") {
            fields[0] = field.value;
            id = &fields[0];
        } else if (key == "name") {
            fields[1] = field.value;
            name = &fields[1];
        } else if (key == "tasks") {
            fields[2] = field.value;
            tasks = &fields[2];
        }
    }
    if (isNull(id)) {
        throw Decline{};
    }
    Project project(std::string(stringOf(*id)), optionalString(name, "Sem nome"));
    if (!isNull(tasks)) {
        project.tasks = readOutline(take(tasks->get_array()));
    }
    return project;
}

// Every project, each read on its own thread when the document is large: projects share
// nothing but the parsed (read-only) document.
void readProjects(simdjson::dom::array list, std::size_t textSize, std::vector<Project>& out) {
    std::vector<element> items(list.begin(), list.end());
    const std::size_t threads = std::min(items.size(), threadsFor(textSize, kParallelFrom));
    if (threads < 2) {
        out.reserve(items.size());
        for (const element item : items) {
            out.push_back(readProject(item));
        }
        return;
    }
    out.resize(items.size());
    // What the first project to fail in document order threw is thrown, as when read in turn.
    sideBySide(items.size(), threads, [&](std::size_t i) { out[i] = readProject(items[i]); });
}

NotesRaw readNotes(element e) {
    NotesRaw notes;
    std::unordered_set<std::string_view> seen;
    for (auto field : take(e.get_object())) {
        // Declines on a repeated key, even when one of its values would be skipped below.
        if (!seen.insert(field.key).second) {
            throw Decline{};
        }
        // Skipped only in the parsed notes; readParsed has already put the full value among the
        // root members.
        if (field.value.type() != element_type::ARRAY) {
            continue;
        }
        std::vector<Json> objects;
        // Every element, also one that is no note: the editor keeps what it cannot read.
        for (element note : take(field.value.get_array())) {
            objects.push_back(toJson(note));
        }
        notes.emplace_back(std::string(field.key), std::move(objects));
    }
    return notes;
}

} // namespace

namespace {

// The root object of the text, or none when simdjson cannot take it as the general reader
// would (a byte-order mark, not JSON, not an object). `roomPastEnd`: the text has the
// parser's read-ahead room past its end, so it is parsed in place. The parse keeps no pointer
// into the text.
bool parseRoot(simdjson::dom::parser& parser, const char* data, std::size_t size, bool roomPastEnd,
               element& root) {
    // The general reader skips a byte-order mark; simdjson does not.
    if (std::string_view(data, size).starts_with("\xEF\xBB\xBF")) {
        return false;
    }
    if (!roomPastEnd) {
        const simdjson::padded_string padded(data, size);
        return parseRoot(parser, padded.data(), padded.size(), true, root);
    }
    return parser.parse(data, size, false).get(root) == simdjson::SUCCESS &&
           root.type() == element_type::OBJECT;
}

std::optional<Document> readRoot(element root, std::size_t size, bool withProjects) {
    try {
        Document document;
        document.rootWithoutProjects = Json::object();
        auto& rest = static_cast<Json::object_t::Container&>(
            document.rootWithoutProjects.get_ref<Json::object_t&>());
        std::unordered_set<std::string_view> seen;
        bool sawProjects = false;
        for (auto field : take(root.get_object())) {
            const std::string_view key = field.key;
            if (!seen.insert(key).second) {
                throw Decline{};
            }
            if (key == "projects") {
                sawProjects = true;
                rest.emplace_back(std::string(key), Json());
                continue;
            }
            rest.emplace_back(std::string(key), toJson(field.value));
            if (key == "notesByProject" && field.value.type() == element_type::OBJECT) {
                document.notesRaw = readNotes(field.value);
            } else if (key == "workspaceName" && !field.value.is_null()) {
                document.workspaceName = std::string(stringOf(field.value));
            } else if (key == "themeMode" && field.value.type() == element_type::STRING) {
                document.themeMode = std::string(stringOf(field.value));
            }
        }
        if (withProjects && sawProjects) {
            // Read after the other members so that a declined document costs least.
            const element projects = take(root["projects"]);
            if (projects.type() != element_type::ARRAY) {
                throw Decline{};
            }
            readProjects(take(projects.get_array()), size, document.projects);
        }
        return document;
    } catch (const Decline&) {
        return std::nullopt;
    } catch (const RecordError&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<Document> read(std::string_view text, bool withProjects) {
    simdjson::dom::parser parser;
    element root;
    if (!parseRoot(parser, text.data(), text.size(), false, root)) {
        return std::nullopt;
    }
    return readRoot(root, text.size(), withProjects);
}

std::optional<Document> read(const std::string& text, bool withProjects) {
    const std::unique_ptr<const Parsed> parsed = Parsed::of(text);
    return parsed ? parsed->read(withProjects) : std::nullopt;
}

struct Parsed::State {
    simdjson::dom::parser parser;
    element root;
    std::size_t size = 0;
};

Parsed::Parsed() : m_state(std::make_unique<State>()) {}

Parsed::~Parsed() = default;

std::unique_ptr<const Parsed> Parsed::of(const std::string& text) {
    auto parsed = std::unique_ptr<Parsed>(new Parsed());
    State& state = *parsed->m_state;
    // The string's own spare room serves as the parser's read-ahead: no copy of the text.
    const bool roomPastEnd = text.capacity() >= text.size() + simdjson::SIMDJSON_PADDING;
    if (!parseRoot(state.parser, text.data(), text.size(), roomPastEnd, state.root)) {
        return nullptr;
    }
    state.size = text.size();
    return parsed;
}

std::optional<Document> Parsed::read(bool withProjects) const {
    return readRoot(m_state->root, m_state->size, withProjects);
}

std::optional<std::string_view> Parsed::rootString(std::string_view key) const {
    std::string_view value;
    if (m_state->root[key].get_string().get(value) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    return value;
}

} // namespace quillbox::fastreader
