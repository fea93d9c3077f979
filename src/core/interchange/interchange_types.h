#pragma once

#include "core/records/note_model.h"
#include "core/records/project_model.h"

#include <string>
#include <utility>
#include <vector>

namespace quillbox::interchange {

using quillbox::NotesByProject;

// A project read from a file: new ids throughout, ready to be added next to the existing ones.
struct ImportedProject {
    Project project;
    std::vector<Note> notes;
};

// What an OPML file says about itself. dateCreated is given by the caller (see opmlDate) so
// that the same workspace always exports to the same bytes.
struct OpmlHead {
    std::string title;
    std::string dateCreated;
};

} // namespace quillbox::interchange
