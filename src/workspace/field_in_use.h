#pragma once

#include "core/storage/local_storage_service.h"

#include <string>
#include <vector>

namespace quillbox {

class WorkspaceDocument;

// The task or note whose text has the keyboard.
struct FieldInUse {
    enum class Kind { Task, Note };
    Kind kind = Kind::Task;
    std::string id;
};

// A change taken in from elsewhere never changes the field being typed in under the caret:
// before `target` replaces the document's content, the field's record in it gets the text it
// has here, and a record the other side removed is put back where it stands here (edited
// here beats removed there). `heldOutlines` and `notesAsHeld` say what the document keeps of
// its own (see WorkspaceDocument::replaceContent); those are left alone. Returns whether
// `target` was changed, i.e. whether it now holds something the file lacks.
bool keepFieldInUse(const WorkspaceDocument& document, const FieldInUse& field,
                    LoadedWorkspace& target, const std::vector<int>& heldOutlines,
                    bool notesAsHeld);

} // namespace quillbox
