#include "core/records/project_model.h"

#include "core/records/record_error.h"
#include "core/records/record_fields.h"
#include "core/records/side_by_side.h"
#include "core/records/uuid.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillbox {

Project::Project(std::string id, std::string name, TaskList tasks)
    : id(std::move(id)), name(std::move(name)), tasks(std::move(tasks)) {}

Json Project::toJson() const {
    Json json = Json::object();
    json["id"] = id;
    json["name"] = name;
    Json taskArray = Json::array();
    for (const Task& task : tasks) {
        taskArray.push_back(task.toJson());
    }
    json["tasks"] = std::move(taskArray);
    return json;
}

Project Project::fromJson(const Json& json) {
    using namespace recordfields;
    requireObject(json, "project");
    Project project;
    project.id = requiredId(json);
    // Only an absent or null name gets the fallback; an empty string is kept.
    project.name = optionalString(json, "name", "Sem nome");
    // Without "tasks" the project keeps its empty list.
    if (const Json* taskArray = optionalArray(json, "tasks")) {
        std::vector<Task> tasks;
        tasks.reserve(taskArray->size());
        for (const Json& element : *taskArray) {
            if (!element.is_object()) {
                throw RecordError("a task is not a JSON object");
            }
            tasks.push_back(Task::fromJson(element));
        }
        project.tasks = std::move(tasks);
    }
    return project;
}

namespace {

// From this many tasks the ids are hashed and looked up on several threads.
constexpr std::size_t kParallelFrom = std::size_t{1} << 16;
constexpr unsigned kMaxPartitionBits = 3; // at most 8 threads
constexpr std::size_t kHashChunk = std::size_t{1} << 14;

using Row = std::pair<std::size_t, std::size_t>; // project, row

// The rows, in document order, whose id an earlier row already has, among the ids whose hash
// falls in partition `part` (its top `partBits` bits): a repeated id always falls in the
// partition of the one it repeats. `count`: how many ids fall there. A flat open-addressed
// table of (hash tag, index) words rather than a node per id: at a million tasks the nodes'
// allocations and their fresh pages cost more than the hashing.
std::vector<Row> repeatsIn(const std::vector<Project>& projects,
                           const std::vector<std::vector<std::size_t>>& hashes, unsigned partBits,
                           std::size_t part, std::size_t count) {
    std::size_t capacity = 16;
    while (capacity < 2 * count) {
        capacity *= 2;
    }
    const std::size_t mask = capacity - 1;
    std::vector<std::uint64_t> slots(capacity, 0); // 0: empty; else tag << 32 | index + 1
    std::vector<const std::string*> ids;
    ids.reserve(count);
    std::vector<Row> repeated;
    const unsigned shift = 64 - partBits;
    for (std::size_t p = 0; p < projects.size(); ++p) {
        const std::vector<std::size_t>& rowHashes = hashes[p];
        auto task = projects[p].tasks.begin();
        for (std::size_t row = 0; row < rowHashes.size(); ++row, ++task) {
            const std::size_t hash = rowHashes[row];
            if (partBits != 0 && hash >> shift != part) {
                continue;
            }
            const std::string& id = task->id;
            const std::uint64_t tag = static_cast<std::uint32_t>(hash >> 32);
            for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
                const std::uint64_t slot = slots[at];
                if (slot == 0) {
                    ids.push_back(&id);
                    slots[at] = tag << 32 | ids.size();
                    break;
                }
                if (slot >> 32 == tag && *ids[(slot & 0xFFFFFFFFu) - 1] == id) {
                    repeated.emplace_back(p, row);
                    break;
                }
            }
        }
    }
    return repeated;
}

} // namespace

void renewRepeatedTaskIds(std::vector<Project>& projects) {
    // Found first, renewed after: nothing changes while the tables point into the ids.
    std::size_t total = 0;
    for (const Project& project : projects) {
        total += project.tasks.size();
    }
    if (total >= std::numeric_limits<std::uint32_t>::max()) {
        throw RecordError("too many tasks");
    }
    const std::size_t threads =
        std::min(threadsFor(total, kParallelFrom), std::size_t{1} << kMaxPartitionBits);
    unsigned partBits = 0;
    while ((std::size_t{1} << partBits) < threads) {
        ++partBits;
    }
    const std::size_t parts = std::size_t{1} << partBits;

    // Every id hashed once, in chunks of rows side by side, each chunk counting its partitions.
    std::vector<std::vector<std::size_t>> hashes(projects.size());
    std::vector<Row> chunks; // project, first row
    for (std::size_t p = 0; p < projects.size(); ++p) {
        hashes[p].resize(projects[p].tasks.size());
        for (std::size_t row = 0; row < projects[p].tasks.size(); row += kHashChunk) {
            chunks.emplace_back(p, row);
        }
    }
    std::vector<std::vector<std::size_t>> counts(chunks.size(), std::vector<std::size_t>(parts));
    const std::hash<std::string_view> hashOf;
    sideBySide(chunks.size(), threads, [&](std::size_t c) {
        const auto [p, from] = chunks[c];
        const std::size_t to = std::min(from + kHashChunk, hashes[p].size());
        auto task = projects[p].tasks.begin() + static_cast<std::ptrdiff_t>(from);
        for (std::size_t row = from; row < to; ++row, ++task) {
            const std::size_t hash = hashOf(task->id);
            hashes[p][row] = hash;
            ++counts[c][partBits == 0 ? 0 : hash >> (64 - partBits)];
        }
    });

    std::vector<std::vector<Row>> repeated(parts);
    sideBySide(parts, threads, [&](std::size_t part) {
        std::size_t count = 0;
        for (const std::vector<std::size_t>& chunk : counts) {
            count += chunk[part];
        }
        repeated[part] = repeatsIn(projects, hashes, partBits, part, count);
    });
    for (const std::vector<Row>& rows : repeated) {
        for (const auto& [p, row] : rows) {
            projects[p].tasks.mutableAt(row).id = newId();
        }
    }
}

} // namespace quillbox
