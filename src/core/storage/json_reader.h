#pragma once

#include "core/records/json.h"

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quillbox::jsonreader {

namespace detail {

// Builds the document from nlohmann's (iterative) SAX events without ever copying a value.
// Json::parse cannot be used on untrusted text: its ordered objects are vectors of
// pair<const key, value>, so growing one copies the members already read, recursively, and
// a deeply nested member followed by another member exhausts the stack. Here each object is
// collected on the side and only assembled, at its final size, once it is complete.
class DomBuilder {
public:
    using string_t = Json::string_t;

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool value) { return put(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return put(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return put(Json(value)); }
    bool number_float(Json::number_float_t value, const string_t&) { return put(Json(value)); }
    bool string(string_t& value) { return put(Json(std::move(value))); }
    bool binary(Json::binary_t& value) { return put(Json(std::move(value))); }

    bool start_object(std::size_t) {
        m_stack.emplace_back();
        m_stack.back().isObject = true;
        return true;
    }
    bool key(string_t& name) {
        Frame& top = m_stack.back();
        // A repeated key keeps its first position and takes the later value. Small objects
        // are searched directly; large ones get an index, so hostile ones stay linear.
        std::size_t slot = top.members.size();
        if (top.members.size() <= kLinearSearchLimit) {
            for (std::size_t i = 0; i < top.members.size(); ++i) {
                if (top.members[i].first == name) {
                    slot = i;
                    break;
                }
            }
        } else {
            if (top.index.empty()) {
                for (std::size_t i = 0; i < top.members.size(); ++i) {
                    top.index.emplace(top.members[i].first, i);
                }
            }
            slot = top.index.try_emplace(name, slot).first->second;
        }
        if (slot == top.members.size()) {
            top.members.emplace_back(std::move(name), Json());
        }
        top.slot = slot;
        return true;
    }
    bool end_object() {
        Frame frame = std::move(m_stack.back());
        m_stack.pop_back();
        Json object = Json::object();
        auto& members = static_cast<Json::object_t::Container&>(object.get_ref<Json::object_t&>());
        members.reserve(frame.members.size());
        for (auto& [name, value] : frame.members) {
            members.emplace_back(std::move(name), std::move(value));
        }
        return put(std::move(object));
    }
    bool start_array(std::size_t) {
        m_stack.emplace_back();
        m_stack.back().array = Json::array();
        return true;
    }
    bool end_array() {
        Json array = std::move(m_stack.back().array);
        m_stack.pop_back();
        return put(std::move(array));
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }

    Json takeResult() { return std::move(m_result); }

private:
    static constexpr std::size_t kLinearSearchLimit = 16;

    struct Frame {
        bool isObject = false;
        Json array;
        std::vector<std::pair<std::string, Json>> members;
        std::unordered_map<std::string, std::size_t> index;
        std::size_t slot = 0;
    };
    static_assert(std::is_nothrow_move_constructible_v<std::pair<std::string, Json>>,
                  "members must move, never copy, when their vector grows");

    bool put(Json&& value) {
        if (m_stack.empty()) {
            m_result = std::move(value);
            return true;
        }
        Frame& top = m_stack.back();
        if (top.isObject) {
            top.members[top.slot].second = std::move(value);
        } else {
            top.array.get_ref<Json::array_t&>().push_back(std::move(value));
        }
        return true;
    }

    std::deque<Frame> m_stack; // a deque: frames never move while deeper ones are added
    Json m_result;
};

} // namespace detail

// Parses one JSON text of any nesting depth; none when it is not valid JSON. Never throws
// on account of the text.
inline std::optional<Json> parse(std::string_view text) {
    detail::DomBuilder builder;
    try {
        if (!Json::sax_parse(text, &builder, Json::input_format_t::json, /*strict=*/true)) {
            return std::nullopt;
        }
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
    return builder.takeResult();
}

} // namespace quillbox::jsonreader
