#pragma once

#include <nlohmann/json.hpp>

namespace quillbox {

// Documents keep the member order they were read with, so one ordered type is used throughout.
using Json = nlohmann::ordered_json;

} // namespace quillbox
