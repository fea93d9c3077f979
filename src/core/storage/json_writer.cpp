/*
 * Writes JSON values as compact text, appended to a string the caller holds. appendCompact walks
 * the tree with its own stack of frames instead of recursion, so deep nesting costs heap and not
 * call stack. For each value appendValue writes a scalar or opens a container, and the loop adds
 * commas, keys and closing brackets. Keys and string values pass through appendString, which has
 * malformed UTF-8 sanitized before escaping. dumpCompactWith lets its caller write one member's
 * value, and depthOf measures nesting, also without recursion.
 */
#include "core/storage/json_writer.h"

#include "core/records/utf8.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <vector>

namespace quillbox::jsonwriter {

namespace {

// One open array or object on the explicit stack, with the index of its next element.
struct Frame {
    // Exactly one of the two pointers is set, and a null array marks an object. They point into
    // the value being written, which must not change during the walk.
    const Json::array_t* array = nullptr;
    const Json::object_t* object = nullptr;
    std::size_t next = 0;
};

// Copies runs of plain bytes in one append, broken only by a quote, a backslash or a byte below
// 0x20. For a"b the quote at index 1 flushes a, the escape follows, runStart becomes 2, and the
// append after the loop writes b. Bytes from 0x80 up pass unchanged, so the text must already be
// valid UTF-8.
void appendEscapedValid(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') {
            continue;
        }
        out.append(text.data() + runStart, i - runStart);
        runStart = i + 1;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\r':
            out += "\\r";
            break;
        default: {
            // Only bytes below 0x20 get here, so the first two digits are always 00: 0x1F takes
            // kHex[1] and kHex[15] and ends in 001f.
            const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0x0F]};
            out.append(escape, sizeof escape);
            break;
        }
        }
    }
    out.append(text.data() + runStart, text.size() - runStart);
}

} // namespace

void appendString(std::string& out, std::string_view text) {
    out += '"';
    // Only strings with non-ASCII bytes can be malformed UTF-8; skip the check for the rest.
    const bool ascii = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii || utf8::isValid(text)) {
        appendEscapedValid(out, text);
    } else {
        appendEscapedValid(out, utf8::sanitize(text));
    }
    out += '"';
}

namespace {

template <typename Integer> void appendInteger(std::string& out, Integer value) {
    // The longest 64-bit integers take 20 characters, sign included, so to_chars cannot run out of
    // room and its error code needs no check.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// Writes a scalar whole, or the opening bracket of a container and pushes its frame.
void appendValue(std::string& out, std::vector<Frame>& stack, const Json& value) {
    switch (value.type()) {
    case Json::value_t::object: {
        const auto& object = value.get_ref<const Json::object_t&>();
        if (object.empty()) {
            out += "{}";
        } else {
            out += '{';
            stack.push_back({nullptr, &object, 0});
        }
        break;
    }
    case Json::value_t::array: {
        const auto& array = value.get_ref<const Json::array_t&>();
        if (array.empty()) {
            out += "[]";
        } else {
            out += '[';
            stack.push_back({&array, nullptr, 0});
        }
        break;
    }
    case Json::value_t::string:
        appendString(out, value.get_ref<const Json::string_t&>());
        break;
    case Json::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        break;
    case Json::value_t::null:
        out += "null";
        break;
    case Json::value_t::number_integer:
        appendInteger(out, value.get<Json::number_integer_t>());
        break;
    case Json::value_t::number_unsigned:
        appendInteger(out, value.get<Json::number_unsigned_t>());
        break;
    case Json::value_t::number_float:
    case Json::value_t::binary:
    case Json::value_t::discarded:
        // nlohmann's shortest round-trip float format (and its forms of the kinds that never
        // come from parsing); dumping a scalar does not recurse.
        out += value.dump();
        break;
    }
}

} // namespace

void appendCompact(std::string& out, const Json& value) {
    std::vector<Frame> stack;
    // A scalar or an empty container is complete after this call and pushes no frame, so the loop
    // is skipped.
    appendValue(out, stack, value);
    while (!stack.empty()) {
        // appendValue may push and so move the stack: read the frame before calling it.
        Frame& frame = stack.back();
        if (frame.array != nullptr) {
            if (frame.next == frame.array->size()) {
                out += ']';
                stack.pop_back();
                continue;
            }
            if (frame.next > 0) {
                out += ',';
            }
            // The index moves on before the call, because a push may leave frame dangling. The
            // element lives in the document, not on the stack, so its reference holds. In [1,[2]]
            // the inner frame writes 2, closes and pops; the outer one, its index already 2, then
            // closes too.
            const Json& element = (*frame.array)[frame.next++];
            appendValue(out, stack, element);
        } else {
            if (frame.next == frame.object->size()) {
                out += '}';
                stack.pop_back();
                continue;
            }
            if (frame.next > 0) {
                out += ',';
            }
            // Ordered objects keep their members in a vector, so an index reaches one directly and
            // members come out in stored order.
            const auto& member = *(frame.object->begin() + static_cast<std::ptrdiff_t>(frame.next));
            ++frame.next;
            appendString(out, member.first);
            out += ':';
            appendValue(out, stack, member.second);
        }
    }
}

std::string dumpCompact(const Json& value) {
    std::string out;
    out.reserve(4096);
    appendCompact(out, value);
    return out;
}

// The value stored under rawKey is ignored: writeRaw must append exactly one JSON value in its
// place. Without such a key writeRaw is never called and nothing is added; a value that is not an
// object makes get_ref throw.
std::string dumpCompactWith(const Json& object, std::string_view rawKey,
                            const std::function<void(std::string&)>& writeRaw,
                            std::size_t sizeHint) {
    std::string out;
    out.reserve(sizeHint + 4096);
    out += '{';
    bool first = true;
    bool rawWritten = false;
    for (const auto& [key, value] : object.get_ref<const Json::object_t&>()) {
        if (!first) {
            out += ',';
        }
        first = false;
        appendString(out, key);
        out += ':';
        if (!rawWritten && key == rawKey) {
            writeRaw(out);
            rawWritten = true;
        } else {
            appendCompact(out, value);
        }
    }
    out += '}';
    return out;
}

// Counts containers inside one another: 0 for a scalar, 1 for [], 2 for [[1],{}]. Each pending
// entry carries its own depth, so the order of visits does not matter.
std::size_t depthOf(const Json& value) {
    std::size_t deepest = 0;
    std::vector<std::pair<const Json*, std::size_t>> pending{{&value, 1}};
    while (!pending.empty()) {
        const auto [current, depth] = pending.back();
        pending.pop_back();
        // Matters for the root alone, since children are tested before they are pushed.
        if (!current->is_structured()) {
            continue;
        }
        deepest = std::max(deepest, depth);
        if (current->is_array()) {
            for (const Json& element : current->get_ref<const Json::array_t&>()) {
                if (element.is_structured()) {
                    pending.emplace_back(&element, depth + 1);
                }
            }
        } else {
            for (const auto& member : current->get_ref<const Json::object_t&>()) {
                if (member.second.is_structured()) {
                    pending.emplace_back(&member.second, depth + 1);
                }
            }
        }
    }
    return deepest;
}

} // namespace quillbox::jsonwriter
