/*
 * Converts notes to and from their stored JSON objects. readStoredNotes runs each object through
 * Note::fromJson and sorts the results: what parses joins its project's list, and what throws is
 * kept as a raw copy, so one bad note does not stop the rest.
 */
#include "core/records/note_model.h"

#include "core/records/record_error.h"
#include "core/records/record_fields.h"

#include <utility>

namespace quillbox {

Note::Note(std::string id, std::string text, std::optional<Argb> color)
    : id(std::move(id)), text(std::move(text)), color(color) {}

Json Note::toJson() const {
    Json json = Json::object();
    json["id"] = id;
    json["text"] = text;
    json["color"] = color ? Json(*color) : Json(nullptr);
    return json;
}

Note Note::fromJson(const Json& json) {
    using namespace recordfields;
    requireObject(json, "note");
    Note note;
    note.id = requiredId(json);
    note.text = optionalString(json, "text", {});
    if (const Json* color = optionalMember(json, "color")) {
        // Only the low 32 bits count, so a negative value reads as its two's-complement
        // pattern (-1 is opaque white).
        if (color->is_number_unsigned()) {
            note.color = static_cast<Argb>(color->get<std::uint64_t>() & 0xFFFFFFFFu);
        } else if (color->is_number_integer()) {
            note.color = static_cast<Argb>(static_cast<std::uint64_t>(color->get<std::int64_t>()) &
                                           0xFFFFFFFFu);
        } else {
            throw RecordError("\"color\" is not an integer");
        }
    }
    return note;
}

Note Note::copyWith(std::optional<std::string> newText, std::optional<Argb> newColor) const {
    return Note(id, newText ? std::move(*newText) : text, newColor ? newColor : color);
}

NotesRead readStoredNotes(const std::vector<std::pair<std::string, std::vector<Json>>>& stored) {
    NotesRead read;
    read.notes.reserve(stored.size());
    for (const auto& [projectId, objects] : stored) {
        std::vector<Note> list;
        list.reserve(objects.size());
        for (std::size_t i = 0; i < objects.size(); ++i) {
            try {
                list.push_back(Note::fromJson(objects[i]));
            } catch (const std::exception&) {
                // The position is the index in the stored list, counting readable and unreadable
                // notes alike.
                read.unread.push_back({projectId, i, copyJson(objects[i])});
            }
        }
        // A project gets its entry even when none of its notes could be read, so the stored
        // project order is kept.
        read.notes.emplace_back(projectId, std::move(list));
    }
    return read;
}

} // namespace quillbox
