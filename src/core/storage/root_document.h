#pragma once

#include "core/records/json.h"
#include "core/records/project_model.h"
#include "core/records/theme_mode.h"

#include <QByteArray>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillbox {

// Insertion-ordered map of project id -> stored note objects.
using NotesRaw = std::vector<std::pair<std::string, std::vector<Json>>>;

// The root document a workspace file holds, and its members as records. Plain functions over
// bytes or a document already read; the file itself is read and written by
// LocalStorageService.
namespace rootdocument {

// The file's text: decrypted when it is in the envelope, else taken as it is (plain JSON).
std::string plainTextOf(const QByteArray& bytes);
// The root document held by a file's bytes (an envelope or plain JSON), or none.
std::optional<Json> parse(const QByteArray& bytes);

// The members of a root document (null for "no document").
std::vector<Project> projectsOf(const Json* root);            // throws RecordError
NotesRaw notesRawOf(const Json* root);                        // never throws on content
std::optional<std::string> workspaceNameOf(const Json* root); // throws RecordError
ThemeMode themeModeOf(const Json* root);                      // dark by default

} // namespace rootdocument

} // namespace quillbox
