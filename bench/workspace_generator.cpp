/*
 * Builds a synthetic workspace from a requested shape, seals it and writes it to disk, and turns a
 * loaded workspace back into a save request. One seeded generator is passed through the helpers
 * for ids and titles, so each value depends on how many draws came before it: adding or reordering
 * a draw changes everything generated after it. Projects are drawn before notes, then both go into
 * one JSON root that is dumped, encrypted and written.
 */
#include "workspace_generator.h"

#include "core/records/json.h"
#include "core/records/note_model.h"
#include "core/records/project_model.h"
#include "core/storage/envelope.h"
#include "core/storage/json_writer.h"
#include "core/storage/task_tree.h"

#include <QFile>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace quillbox::bench {

namespace {

// splitmix64: small, fast and the same everywhere.
class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next() {
        // The state moves by a fixed odd step and the mixing works on a copy. Unsigned overflow
        // wraps by definition, which the sequence relies on.
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1; n must be positive, as zero would divide by zero.
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }

private:
    std::uint64_t m_state;
};

// Quotes, a backslash, a tab and characters of two to four UTF-8 bytes make the JSON writer and
// reader handle escapes and multi-byte text.
constexpr std::array<std::string_view, 32> kWords = {
    "revisar",   "relatório", "enviar", "orçamento", "reunião", "cliente",    "proposta",
    "café",      "código",    "testes", "migração",  "backup",  "servidor",   "planilha",
    "naïve",     "résumé",    "Zürich", "日本語",    "données", "ação",       "já",
    "fix",       "deploy",    "review", "draft",     "notes",   "\"quoted\"", "path\\to",
    "tab\there", "emoji 🚀",   "über",   "straße"};

std::string uuidFrom(Random& random) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id(36, '-');
    for (int i = 0; i < 36; ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            continue;
        }
        id[static_cast<std::size_t>(i)] = kHex[random.below(16)];
    }
    // Overwrites a digit already drawn with the version digit of a version 4 UUID, so an id costs
    // 32 draws.
    id[14] = '4';
    return id;
}

// 20-80 bytes of words; a multi-byte character is never cut.
std::string titleFrom(Random& random) {
    const std::size_t target = 20 + static_cast<std::size_t>(random.below(61));
    std::string title;
    while (title.size() < target) {
        if (!title.empty()) {
            title += ' ';
        }
        title += kWords[static_cast<std::size_t>(random.below(static_cast<int>(kWords.size())))];
    }
    // The last word can pass 80 bytes. Each turn drops one byte, then any continuation bytes
    // (10xxxxxx) now at the end, then their lead byte, so a cut inside the four-byte rocket
    // removes all of it.
    while (title.size() > 80) {
        title.pop_back();
        while (!title.empty() && (static_cast<unsigned char>(title.back()) & 0xC0) == 0x80) {
            title.pop_back();
        }
        if (!title.empty() && static_cast<unsigned char>(title.back()) >= 0xC0) {
            title.pop_back();
        }
    }
    return title;
}

} // namespace

std::string unknownMemberJson() {
    return R"({"device":"laptop","revision":42,"peers":["a","b"],"pending":[]})";
}

GeneratedWorkspace writeWorkspace(const QString& path, const WorkspaceShape& shape) {
    // The note count is not part of the seed, so shapes that differ only in notes get the same
    // projects.
    Random random(0x5eed + static_cast<std::uint64_t>(shape.projects) * 1000003u +
                  static_cast<std::uint64_t>(shape.tasksPerProject));
    GeneratedWorkspace result;

    Json projects = Json::array();
    std::vector<std::string> projectIds;
    for (int p = 0; p < shape.projects; ++p) {
        std::vector<Task> flat;
        flat.reserve(static_cast<std::size_t>(shape.tasksPerProject));
        // A walk through levels 0-4: one step deeper at most, back up any number of steps.
        std::int64_t level = 0;
        for (int t = 0; t < shape.tasksPerProject; ++t) {
            if (t > 0) {
                const int roll = random.below(10);
                // Rolls 0-3 go one deeper, 4-6 stay, and 7-9 draw a level from 0 to the current
                // one. At level 4 a roll of 0-3 falls through to staying.
                if (roll < 4 && level < 4) {
                    ++level;
                } else if (roll < 7) {
                    // same level
                } else {
                    level = random.below(static_cast<int>(level) + 1);
                }
            }
            flat.emplace_back(uuidFrom(random), titleFrom(random), t % 10 == 3, level);
        }
        result.tasks += shape.tasksPerProject;
        projectIds.push_back(uuidFrom(random));
        projects.push_back(Project(projectIds.back(), "Projeto " + std::to_string(p + 1),
                                   tasktree::buildTreeFromFlat(flat))
                               .toJson());
    }

    Json notes = Json::object();
    for (int n = 0; n < shape.notes; ++n) {
        // Notes are dealt out in turn: with 2 projects, notes 0, 2 and 4 go to the first. Asking
        // for notes needs at least one project.
        const std::string& owner = projectIds[static_cast<std::size_t>(n % shape.projects)];
        if (!notes.contains(owner)) {
            notes[owner] = Json::array();
        }
        // Every third note has no colour. The others are opaque, with 24 bits from a wrapping
        // multiplication: note 1 gives 0xFF9E3779.
        const std::optional<Argb> color =
            n % 3 == 0 ? std::nullopt : std::optional<Argb>(0xFF000000u | (n * 2654435761u >> 8));
        notes[owner].push_back(
            Note(uuidFrom(random), titleFrom(random) + "\n" + titleFrom(random), color).toJson());
    }

    Json root = Json::object();
    root["projects"] = std::move(projects);
    root["notesByProject"] = std::move(notes);
    root["themeMode"] = "dark";
    root["workspaceName"] = "Benchmark";
    root[kUnknownMemberName] = Json::parse(unknownMemberJson());

    const std::string text = jsonwriter::dumpCompact(root);
    const std::string sealed = envelope::encrypt(text);
    QFile file(path);
    // A short write counts as a failure too, so a truncated file is not reported as a finished
    // workspace.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(sealed.data(), static_cast<qint64>(sealed.size())) !=
            static_cast<qint64>(sealed.size())) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
    result.plaintextBytes = text.size();
    result.fileBytes = sealed.size();
    return result;
}

// Copies the projects and the raw notes, so the loaded workspace is unchanged and can be used for
// further saves.
SaveRequest saveRequestOf(const LoadedWorkspace& workspace) {
    SaveRequest request;
    request.projects = workspace.projects;
    Json byProject = Json::object();
    for (const auto& [projectId, objects] : workspace.notesRaw) {
        byProject[projectId] = objects;
    }
    request.notesByProject = std::make_shared<const Json>(std::move(byProject));
    request.workspaceName = workspace.workspaceName;
    return request;
}

} // namespace quillbox::bench
