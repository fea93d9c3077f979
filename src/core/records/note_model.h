#pragma once

#include "core/records/json.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// Insertion-ordered map of project id -> that project's notes.
using NotesByProject = std::vector<std::pair<std::string, std::vector<Note>>>;

// A stored note that could not be read (a member of the wrong type, say). It is neither shown
// nor lost: every save writes it back as it was, at its place in its project's list.
struct UnreadNote {
    std::string projectId;
    std::size_t position = 0;
    Json stored;
};

// Stored notes by project (in stored form, as the file holds them), read: those that read,
// and those that do not, kept as they are.
struct NotesRead {
    NotesByProject notes;
    std::vector<UnreadNote> unread;
};
NotesRead readStoredNotes(const std::vector<std::pair<std::string, std::vector<Json>>>& stored);

} // namespace quillbox
