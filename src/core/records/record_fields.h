#pragma once

#include "core/records/json.h"
#include "core/records/record_error.h"

#include <string>

// Member readers shared by the record types: every one throws RecordError on a member of
// the wrong JSON type and treats an absent member like null.
namespace quillbox::recordfields {

// The member's value, or nullptr when it is absent or null.
inline const Json* optionalMember(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

inline void requireObject(const Json& json, const char* what) {
    if (!json.is_object()) {
        throw RecordError(std::string(what) + " is not a JSON object");
    }
}

inline std::string requiredId(const Json& object) {
    const Json* id = optionalMember(object, "id");
    if (id == nullptr || !id->is_string()) {
        throw RecordError("\"id\" is missing or not a string");
    }
    return id->get<std::string>();
}

inline std::string optionalString(const Json& object, const char* key, std::string fallback) {
    const Json* value = optionalMember(object, key);
    if (value == nullptr) {
        return fallback;
    }
    if (!value->is_string()) {
        throw RecordError(std::string("\"") + key + "\" is not a string");
    }
    return value->get<std::string>();
}

// The member as an array, or nullptr when absent or null.
inline const Json* optionalArray(const Json& object, const char* key) {
    const Json* value = optionalMember(object, key);
    if (value != nullptr && !value->is_array()) {
        throw RecordError(std::string("\"") + key + "\" is not an array");
    }
    return value;
}

} // namespace quillbox::recordfields
