#pragma once

#include "core/records/json.h"
#include "core/records/project_model.h"

#include <string>
#include <string_view>
#include <vector>

namespace quillbox::documentmerge {

// A workspace document as the merge sees it: the projects as flat outlines (levels as a load
// gives them) and every other root member as stored, in order. "projects" stands in `rest`
// as null, where the projects go when the document is written.
struct Document {
    std::vector<Project> projects;
    Json rest = Json::object();
};

struct Outcome {
    Document document;
    // Some field was changed on both sides to different values; ours was kept.
    bool conflicted = false;
};

// Three-way merge by id of projects, their tasks, notes and the other root members.
// A record added on either side is kept; one removed on one side is removed unless the other
// side changed it. A field changed on one side takes that side's value; changed on both to
// different values, ours wins and the outcome is marked conflicted. The order is theirs, with
// each run of records that ours added or moved placed after the record that precedes it in
// ours (a task carries the deeper tasks that follow it). Outlines are re-levelled as a load
// does. Merging with a side equal to the base gives the other side exactly.
Outcome merge(const Document& base, const Document& ours, const Document& theirs);

// Whether the two hold the same records in the same order with the same fields.
bool sameContent(const Document& a, const Document& b);
// Whether two outlines hold the same tasks in the same order with the same fields.
bool sameTasks(const TaskList& a, const TaskList& b);

// A root document as the merge sees it (projects read as a load reads them: throws
// RecordError on a record that fails to read).
Document fromRoot(Json root);
// The compact text of the document, projects stored as trees.
std::string toText(const Document& document);

// A project whose outline is given as its stored text (see outlinewriter::storedOutline).
struct StoredProject {
    std::string_view id;
    std::string_view name;
    std::string_view outline;
};
// The compact text of a document holding `rest`'s members with these projects where its
// "projects" member stands (added last when it has none).
std::string composeText(const Json& rest, const std::vector<StoredProject>& projects);

// The document a text holds: read by the fast reader when it takes it (on a large workspace
// many times faster than a full DOM), else by the general reader, as a load does. Throws
// RecordError on a text that is no document or a record that fails to read.
Document fromText(const std::string& text);

// Whether the two hold the same records and members, leaving the lineage members aside.
bool sameContentIgnoringLineage(const Document& a, const Document& b);

// The document that reading back the text written from these projects and root members gives,
// without writing or reading it: the outlines keep sharing their blocks, and only a task the
// stored tree gives another level is changed. `rest` holds "projects" as null where they go.
Document asStored(std::vector<Project> projects, Json rest);

} // namespace quillbox::documentmerge
