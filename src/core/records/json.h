#pragma once

#include <nlohmann/json.hpp>

namespace quillbox {

// Documents keep the member order they were read with, so one ordered type is used throughout.
using Json = nlohmann::ordered_json;

// A deep copy that does not recurse, so hostile nesting cannot exhaust the stack.
Json copyJson(const Json& source);

} // namespace quillbox
