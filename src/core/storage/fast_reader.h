#pragma once

#include "core/records/json.h"
#include "core/records/project_model.h"
#include "core/storage/root_document.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbox::fastreader {

// What loading takes from a root document.
struct Document {
    // Flat outlines with their levels as loading gives them (a stored tree's levels are its
    // depths; a flat list's levels are clamped to 0..999). Ids are not yet made unique.
    std::vector<Project> projects;
    NotesRaw notesRaw;
    std::optional<std::string> workspaceName;
    std::optional<std::string> themeMode;
    // Every root member in file order, with the value of "projects" left out (null): what a
    // save writes again around the projects.
    Json rootWithoutProjects;
};

// Reads a root document with simdjson, many times faster than building a full DOM. It only
// takes documents whose every record reads without a fault; anything else (not JSON, not an
// object, a record that breaks a read rule, duplicate names at the top, nesting deeper than
// 1024, numbers out of range) gives none, and the general reader decides, so what is loaded
// never depends on which reader ran. With `withProjects` false the projects are skipped.
std::optional<Document> read(std::string_view text, bool withProjects = true);
// The same, parsing in place when the string has 64 bytes of spare capacity past its text
// (as envelope::decrypt leaves), instead of copying it first.
std::optional<Document> read(const std::string& text, bool withProjects = true);

// A text parsed once for more than one read: the theme read at start-up parses the whole
// file for its root members, and the load that follows reads the projects from that parse
// instead of parsing again. Reads give what `read` gives for the same text.
class Parsed {
public:
    // None where `read` would give none for want of a parse (not JSON, not an object, a
    // byte-order mark). Parses in place as `read` does; the text may go afterwards.
    static std::unique_ptr<const Parsed> of(const std::string& text);
    ~Parsed();
    Parsed(const Parsed&) = delete;
    Parsed& operator=(const Parsed&) = delete;

    std::optional<Document> read(bool withProjects = true) const;
    // The root member `key` when it is a string, without reading anything else.
    std::optional<std::string_view> rootString(std::string_view key) const;

private:
    Parsed();
    struct State; // the parser and its document, kept out of this header
    std::unique_ptr<State> m_state;
};

} // namespace quillbox::fastreader
