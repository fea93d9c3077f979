#pragma once

#include "core/records/json.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quillbox {

using Argb = std::uint32_t;

struct Note {
    std::string id;
    std::string text;
    std::optional<Argb> color;

    Note() = default;
    Note(std::string id, std::string text = {}, std::optional<Argb> color = {});

    // {"id","text","color"}; no colour is written as null.
    Json toJson() const;
    // Throws RecordError; an integer colour keeps its low 32 bits, a fraction is an error.
    static Note fromJson(const Json& json);
    // A copy with the same id; a value left out keeps the old one (so a colour can't be removed).
    Note copyWith(std::optional<std::string> text = {}, std::optional<Argb> color = {}) const;
};

} // namespace quillbox
