#include "core/storage/outline_writer.h"

#include "core/storage/json_writer.h"

#include <charconv>

namespace quillbox::outlinewriter {

std::string storedOutline(const TaskList& flat) {
    std::string out;
    out.reserve(flat.size() * 160 + 2);
    out += '[';
    // Tasks whose object and "children" array are still open: the path from the top level
    // to the task written last. A task hangs under the open task one level above its own.
    std::int64_t open = 0;
    StoredLevels levels;
    for (const Task& task : flat) {
        const std::int64_t depth = levels.next(task.indentLevel);
        if (depth < open) {
            for (std::int64_t k = depth; k < open; ++k) {
                out += "]}";
            }
            out += ',';
        }
        out += "{\"id\":";
        jsonwriter::appendString(out, task.id);
        out += ",\"title\":";
        jsonwriter::appendString(out, task.title);
        out += task.completed ? ",\"completed\":true,\"indentLevel\":"
                              : ",\"completed\":false,\"indentLevel\":";
        char digits[24];
        const auto written = std::to_chars(digits, digits + sizeof digits, depth);
        out.append(digits, written.ptr);
        if (task.collapsed) {
            out += ",\"collapsed\":true";
        }
        out += ",\"children\":[";
        open = depth + 1;
    }
    for (std::int64_t k = 0; k < open; ++k) {
        out += "]}";
    }
    out += ']';
    return out;
}

void appendProject(std::string& out, std::string_view id, std::string_view name,
                   std::string_view outline) {
    out += "{\"id\":";
    jsonwriter::appendString(out, id);
    out += ",\"name\":";
    jsonwriter::appendString(out, name);
    out += ",\"tasks\":";
    out += outline;
    out += '}';
}

} // namespace quillbox::outlinewriter
