#pragma once

#include "core/storage/local_storage_service.h"

#include <QString>

#include <cstddef>
#include <string>

namespace quillbox::bench {

// The shape of a generated workspace. Everything is drawn from a fixed seed, so two runs
// write the same document (apart from the envelope's random IV).
struct WorkspaceShape {
    int projects = 1;
    int tasksPerProject = 100;
    int notes = 0;
};

struct GeneratedWorkspace {
    std::size_t plaintextBytes = 0; // the compact JSON document inside the envelope
    std::size_t fileBytes = 0;
    int tasks = 0;
};

// Writes an encrypted workspace file: outlines nested 0-4 levels deep, titles of 20-80
// characters (some non-ASCII, some needing escapes), a tenth of the tasks completed, notes
// spread over the projects, and one root member the program does not know.
GeneratedWorkspace writeWorkspace(const QString& path, const WorkspaceShape& shape);

// The name and value of the unknown root member written by writeWorkspace.
inline constexpr const char* kUnknownMemberName = "syncState";
std::string unknownMemberJson();

// A save of everything a load gave, as the editor would ask for it.
SaveRequest saveRequestOf(const LoadedWorkspace& workspace);

} // namespace quillbox::bench
