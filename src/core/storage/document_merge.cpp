/*
 * Merges two versions of a workspace document against the version both come from, and converts
 * documents to and from text. Projects and the remaining JSON members are merged apart, but both
 * go through mergeRecords, which matches records by id, decides which survive and gets their
 * sequence from mergeOrder. Where both sides changed one record it descends, from project to task
 * to field, or from member to note to field. A single `conflicted` flag is handed down by
 * reference and set when two changes to the same value collide. On the way in, fromRoot leaves a
 * null where the projects stood; on the way out, composeText writes them back in that place.
 */
#include "core/storage/document_merge.h"

#include "core/records/outline_shape.h"
#include "core/records/record_error.h"
#include "core/storage/fast_reader.h"
#include "core/storage/json_reader.h"
#include "core/storage/json_writer.h"
#include "core/storage/lineage.h"
#include "core/storage/outline_writer.h"
#include "core/storage/root_document.h"
#include "core/storage/task_tree.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <list>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace quillbox::documentmerge {

namespace {

using Ids = std::vector<std::string_view>;

// mergeRecords uses this to tell whether a side changed a task, so a difference in a field not
// compared here would pass for no change and could be lost. The fields here and those merged in
// mergeTasks have to stay in step.
bool sameTask(const Task& a, const Task& b) {
    return a.id == b.id && a.title == b.title && a.completed == b.completed &&
           a.indentLevel == b.indentLevel && a.collapsed == b.collapsed;
}

bool sameProject(const Project& a, const Project& b) {
    return a.id == b.id && a.name == b.name && sameTasks(a.tasks, b.tasks);
}

// One field: the side that changed it wins; both changed to different values, ours.
template <typename T>
T mergeField(const T* base, const T& ours, const T& theirs, bool& conflicted) {
    if (ours == theirs || (base != nullptr && *base == theirs)) {
        return ours;
    }
    if (base != nullptr && *base == ours) {
        return theirs;
    }
    // Reached when both sides moved away from the base, or when there is no base and they differ:
    // base 1, ours 3, theirs 2 gives 3. The flag is only ever raised here, never cleared, so one
    // flag can gather the result of a whole merge.
    conflicted = true;
    return ours;
}

// The order of the kept ids: theirs, then each run of ours whose first id ours added or moved
// (its predecessor differs from the base's) is taken out and put after the id before it in
// ours. With `level`, an id taken out carries the deeper ids that follow it, so a subtree
// goes with its parent. Given theirs == base this gives ours; given ours == base, theirs.
class OrderMerge {
public:
    using Level = std::function<std::int64_t(std::string_view)>;

    OrderMerge(const Ids& base, const Ids& ours, const Ids& theirs,
               const std::unordered_set<std::string_view>& kept, const Level& level)
        : m_ours(ours), m_kept(kept), m_level(level) {
        // The first id is stored with no predecessor, which differs from not being stored at all:
        // an id that comes first in both base and ours is in place, while one the base lacks
        // counts as added.
        for (std::size_t i = 0; i < base.size(); ++i) {
            m_basePred.try_emplace(base[i], i > 0 ? std::optional(base[i - 1]) : std::nullopt);
        }
        for (std::string_view id : theirs) {
            if (kept.contains(id) && !m_where.contains(id)) {
                m_where[id] = m_order.insert(m_order.end(), id);
            }
        }
    }

    // Splits ours into runs: whatever its first id is, the ids after it still follow their base
    // predecessor. Take base A B C D, ours A C D B and theirs A B C D X. Run A stays; run C D is
    // taken out and put after A, giving A C D B X; run B goes after D, where it already stood.
    // Both the move and the added X survive.
    Ids merged() {
        std::size_t i = 0;
        while (i < m_ours.size()) {
            std::size_t end = i + 1;
            while (end < m_ours.size() && stable(end)) {
                ++end;
            }
            if (stable(i)) {
                keepRun(i, end);
            } else {
                moveRun(i, end);
            }
            for (std::size_t k = i; k < end; ++k) {
                // Ids that were not kept are noted too, but only a kept one can become the anchor,
                // because placeAfter looks the anchor up in m_where and a dropped id has no entry
                // there.
                m_placed.insert(m_ours[k]);
                if (m_kept.contains(m_ours[k])) {
                    m_anchor = m_ours[k];
                }
            }
            i = end;
        }
        return Ids(m_order.begin(), m_order.end());
    }

private:
    using Order = std::list<std::string_view>;

    // Whether ours' id at i follows the same id as in the base.
    bool stable(std::size_t i) const {
        // Neighbours are compared in the full list of ours, dropped ids included, so a record that
        // only theirs removed does not make the one after it look moved.
        const auto found = m_basePred.find(m_ours[i]);
        const std::optional<std::string_view> pred =
            i > 0 ? std::optional(m_ours[i - 1]) : std::nullopt;
        return found != m_basePred.end() && found->second == pred;
    }

    // Where a record goes after `previous`: past the deeper records theirs hangs under it
    // and ours has not placed, so a child theirs added stays with its parent.
    Order::iterator placeAfter(const std::optional<std::string_view>& previous,
                               std::string_view id) {
        auto position = previous ? std::next(m_where.at(*previous)) : m_order.begin();
        if (m_level && previous) {
            // With P at level 0 and theirs' new child c at level 1 behind it, a level 0 record
            // placed after P lands behind c, while a level 1 record lands directly after P. Orders
            // without levels skip this and use the spot right after `previous`.
            const std::int64_t own = m_level(id);
            while (position != m_order.end() && !m_placed.contains(*position) &&
                   m_level(*position) > own) {
                ++position;
            }
        }
        return position;
    }

    // A run ours added or moved: taken out of theirs' order, with the deeper records that
    // follow each of its ids there, and put after the anchor.
    void moveRun(std::size_t i, std::size_t end) {
        const std::unordered_set<std::string_view> run(
            m_ours.begin() + static_cast<std::ptrdiff_t>(i),
            m_ours.begin() + static_cast<std::ptrdiff_t>(end));
        std::vector<std::string_view> moving;
        for (std::size_t k = i; k < end; ++k) {
            const std::string_view id = m_ours[k];
            if (!m_kept.contains(id) ||
                std::find(moving.begin(), moving.end(), id) != moving.end()) {
                continue;
            }
            moving.push_back(id);
            const auto at = m_where.find(id);
            if (at == m_where.end()) {
                continue;
            }
            auto next = m_order.erase(at->second);
            m_where.erase(at);
            if (m_level) {
                const std::int64_t own = m_level(id);
                // The sweep stops at ids of this run, which get their own turn, and at ids already
                // placed, which must not be moved again. Take base P Q, ours Q P and theirs P x Q
                // with x one level under P: when P is taken out x goes with it, and the result is
                // Q P x.
                while (next != m_order.end() && !run.contains(*next) &&
                       !m_placed.contains(*next) && m_level(*next) > own) {
                    moving.push_back(*next);
                    m_where.erase(*next);
                    next = m_order.erase(next);
                }
            }
        }
        // The position is looked up only after all erasing is done, as an iterator to an erased
        // entry would be invalid. Each insert goes before this same position, so the moved ids
        // keep their sequence.
        auto position = moving.empty() ? m_order.end() : placeAfter(m_anchor, moving.front());
        for (std::string_view id : moving) {
            m_where[id] = m_order.insert(position, id);
        }
    }

    // A run in place; only ids theirs lacks (removed there, changed here) need a place.
    void keepRun(std::size_t i, std::size_t end) {
        std::optional<std::string_view> previous = m_anchor;
        for (std::size_t k = i; k < end; ++k) {
            const std::string_view id = m_ours[k];
            if (!m_kept.contains(id)) {
                continue;
            }
            // With base A B, ours A and a changed B, and theirs only A, B is missing from the
            // order and is put in after A.
            if (!m_where.contains(id)) {
                m_where[id] = m_order.insert(placeAfter(previous, id), id);
            }
            previous = id;
        }
    }

    // Borrowed, as are the two below: the caller's objects must outlive the merge. mergeOrder
    // builds and uses the object within one expression.
    const Ids& m_ours;
    const std::unordered_set<std::string_view>& m_kept;
    const Level& m_level;
    std::unordered_map<std::string_view, std::optional<std::string_view>> m_basePred;
    Order m_order;
    // Holds iterators into m_order, which works because a std::list keeps them valid while other
    // entries come and go. Whatever is erased from the list must leave this map too.
    std::unordered_map<std::string_view, Order::iterator> m_where;
    // The kept id of ours nearest before the run at hand, after which ours' records go.
    std::optional<std::string_view> m_anchor;
    std::unordered_set<std::string_view> m_placed; // ids of ours already in their final place
};

Ids mergeOrder(const Ids& base, const Ids& ours, const Ids& theirs,
               const std::unordered_set<std::string_view>& kept,
               const std::function<std::int64_t(std::string_view)>& level) {
    return OrderMerge(base, ours, theirs, kept, level).merged();
}

// Records with ids: kept, removed and merged by the rules above, in merged order.
template <typename Record, typename Records, typename IdOf, typename Same, typename MergeOne>
std::vector<Record> mergeRecords(const Records& base, const Records& ours, const Records& theirs,
                                 IdOf idOf, Same same, MergeOne mergeOne,
                                 const std::function<std::int64_t(const Record&)>& levelOf = {}) {
    using Index = std::unordered_map<std::string_view, const Record*>;
    // Of several records with one id, the first stands for them all and the others do not enter
    // the merge. The ids are views into the records passed in, which therefore have to live until
    // mergeRecords returns.
    const auto index = [&](const Records& records, Ids& ids) {
        Index result;
        ids.reserve(records.size());
        for (const Record& record : records) {
            if (result.try_emplace(idOf(record), &record).second) {
                ids.push_back(idOf(record));
            }
        }
        return result;
    };
    Ids baseIds, ourIds, theirIds;
    const Index b = index(base, baseIds);
    const Index o = index(ours, ourIds);
    const Index t = index(theirs, theirIds);
    const auto find = [](const Index& in, std::string_view id) -> const Record* {
        const auto at = in.find(id);
        return at == in.end() ? nullptr : at->second;
    };

    std::unordered_map<std::string_view, Record> merged;
    std::unordered_set<std::string_view> kept;
    const auto keep = [&](std::string_view id, Record record) {
        kept.insert(id);
        merged.emplace(id, std::move(record));
    };
    for (std::string_view id : ourIds) {
        const Record* inBase = find(b, id);
        const Record& mine = *find(o, id);
        if (const Record* other = find(t, id)) {
            // If the sides agree or only ours changed the record, ours is taken whole; if only
            // theirs changed it, theirs is. mergeOne runs only when both changed it, or when both
            // added it with different content.
            if (same(mine, *other) || (inBase != nullptr && same(*inBase, *other))) {
                keep(id, mine);
            } else if (inBase != nullptr && same(*inBase, mine)) {
                keep(id, *other);
            } else {
                keep(id, mergeOne(inBase, mine, *other));
            }
        } else if (inBase == nullptr || !same(*inBase, mine)) {
            keep(id, mine); // added here, or changed here and removed there
        }
    }
    for (std::string_view id : theirIds) {
        if (find(o, id) != nullptr) {
            continue;
        }
        const Record* inBase = find(b, id);
        const Record& other = *find(t, id);
        // A removal by ours stands only if theirs left the record as it was. If ours deletes a
        // task that theirs renamed, the renamed task comes back; a change beats a removal without
        // raising the conflict flag.
        if (inBase == nullptr || !same(*inBase, other)) {
            keep(id, other);
        }
    }

    std::function<std::int64_t(std::string_view)> level;
    if (levelOf) {
        // Levels are read from the merged records, so a task whose indent changed on either side
        // is placed by the level it ends up with.
        level = [&](std::string_view id) { return levelOf(merged.at(id)); };
    }
    std::vector<Record> result;
    result.reserve(kept.size());
    // The whole order is worked out before the first pass of the loop, so no level is read from a
    // record that was already moved out.
    for (std::string_view id : mergeOrder(baseIds, ourIds, theirIds, kept, level)) {
        result.push_back(std::move(merged.at(id)));
    }
    return result;
}

// A merged outline keeps the shape of one edited here: a task the merge left more than one
// level deeper than the task above it (its parent removed on one side, say) moves up with
// the tasks under it, rather than to the top level as reading the stored tree would put it.
void relevel(std::vector<Task>& tasks) {
    for (Task& task : tasks) {
        task.indentLevel = std::clamp<std::int64_t>(task.indentLevel, 0, tasktree::kMaxStoredLevel);
    }
    outlineshape::lift(tasks);
}

// Tasks are matched within one project only; a task moved to another project shows up as removed
// in the one and added in the other.
std::vector<Task> mergeTasks(const TaskList& base, const TaskList& ours, const TaskList& theirs,
                             bool& conflicted) {
    std::vector<Task> tasks = mergeRecords<Task>(
        base, ours, theirs, [](const Task& t) { return std::string_view(t.id); }, sameTask,
        [&](const Task* b, const Task& o, const Task& t) {
            // Each field is settled by itself, so a new title from one side and a tick from the
            // other both end up in the task.
            Task task = o;
            task.title = mergeField(b ? &b->title : nullptr, o.title, t.title, conflicted);
            task.completed =
                mergeField(b ? &b->completed : nullptr, o.completed, t.completed, conflicted);
            task.indentLevel =
                mergeField(b ? &b->indentLevel : nullptr, o.indentLevel, t.indentLevel, conflicted);
            task.collapsed =
                mergeField(b ? &b->collapsed : nullptr, o.collapsed, t.collapsed, conflicted);
            return task;
        },
        [](const Task& t) { return t.indentLevel; });
    // Needed because the records were merged one by one: if the middle of levels 0, 1, 2 is gone,
    // 0 and 2 remain, and the second has to move up to 1.
    relevel(tasks);
    return tasks;
}

std::vector<Project> mergeProjects(const std::vector<Project>& base,
                                   const std::vector<Project>& ours,
                                   const std::vector<Project>& theirs, bool& conflicted) {
    // Stands in when both sides added a project under one id: without a base every task counts as
    // added, so none is dropped. It is static so that the reference handed on stays valid.
    static const TaskList kNoTasks;
    return mergeRecords<Project>(
        base, ours, theirs, [](const Project& p) { return std::string_view(p.id); }, sameProject,
        [&](const Project* b, const Project& o, const Project& t) {
            // Built from id, name and tasks alone; a further field of Project would need a merge
            // here and a comparison in sameProject.
            Project project(o.id, mergeField(b ? &b->name : nullptr, o.name, t.name, conflicted));
            project.tasks = mergeTasks(b ? b->tasks : kNoTasks, o.tasks, t.tasks, conflicted);
            return project;
        });
}

// A JSON object's members, each a field (used for notes and for the root's other members).
using Member = std::pair<std::string, Json>;

std::vector<Member> membersOf(const Json& object) {
    std::vector<Member> members;
    for (auto it = object.begin(); it != object.end(); ++it) {
        members.emplace_back(it.key(), *it);
    }
    return members;
}

Json objectOf(std::vector<Member> members) {
    Json object = Json::object();
    for (auto& [key, value] : members) {
        object[key] = std::move(value);
    }
    return object;
}

using MergeValue = std::function<Json(const std::string& key, const Json* base, const Json& ours,
                                      const Json& theirs)>;

Json mergeObjects(const Json* base, const Json& ours, const Json& theirs,
                  const MergeValue& mergeValue) {
    const Json empty = Json::object();
    // The member lists are temporaries, yet the views of their keys hold, since temporaries live
    // until the end of the full expression, after the result has been built.
    return objectOf(mergeRecords<Member>(
        membersOf(base ? *base : empty), membersOf(ours), membersOf(theirs),
        [](const Member& m) { return std::string_view(m.first); },
        [](const Member& a, const Member& b) { return a == b; },
        [&](const Member* b, const Member& o, const Member& t) {
            return Member(o.first,
                          mergeValue(o.first, b ? &b->second : nullptr, o.second, t.second));
        }));
}

Json mergeScalar(const Json* base, const Json& ours, const Json& theirs, bool& conflicted) {
    return mergeField(base, ours, theirs, conflicted);
}

// Notes with a string id each; anything else is merged as one value.
bool isNoteList(const Json& value) {
    // An empty array passes as well, so clearing a list is still merged note by note: base [n1],
    // ours [] and theirs [n1, n2] give [n2].
    return value.is_array() && std::all_of(value.begin(), value.end(), [](const Json& note) {
               return note.is_object() && note.contains("id") && note["id"].is_string();
           });
}

Json mergeNoteLists(const Json* base, const Json& ours, const Json& theirs, bool& conflicted) {
    const std::vector<Json> none;
    const auto list = [](const Json& array) {
        return std::vector<Json>(array.begin(), array.end());
    };
    const MergeValue field = [&](const std::string&, const Json* b, const Json& o, const Json& t) {
        return mergeScalar(b, o, t, conflicted);
    };
    // Reading the id this way relies on isNoteList having accepted all the lists given; mergeNotes
    // checks that before it calls.
    std::vector<Json> notes = mergeRecords<Json>(
        base ? list(*base) : none, list(ours), list(theirs),
        [](const Json& note) { return std::string_view(note["id"].get_ref<const std::string&>()); },
        [](const Json& a, const Json& b) { return a == b; },
        [&](const Json* b, const Json& o, const Json& t) { return mergeObjects(b, o, t, field); });
    // Parentheses matter here: with braces the JSON library would take the vector as the single
    // element of a new array.
    return Json(std::move(notes));
}

Json mergeNotes(const Json* base, const Json& ours, const Json& theirs, bool& conflicted) {
    const MergeValue entry = [&](const std::string&, const Json* b, const Json& o, const Json& t) {
        // If one of the lists does not have the expected form, the whole entry is merged as a
        // single value and, when both sides changed it, ours is kept.
        if (isNoteList(o) && isNoteList(t) && (b == nullptr || isNoteList(*b))) {
            return mergeNoteLists(b, o, t, conflicted);
        }
        return mergeScalar(b, o, t, conflicted);
    };
    return mergeObjects(base, ours, theirs, entry);
}

} // namespace

Outcome merge(const Document& base, const Document& ours, const Document& theirs) {
    Outcome outcome;
    bool& conflicted = outcome.conflicted;
    outcome.document.projects =
        mergeProjects(base.projects, ours.projects, theirs.projects, conflicted);
    const MergeValue member = [&](const std::string& key, const Json* b, const Json& o,
                                  const Json& t) {
        if (key == "projects") {
            // The projects were merged above; a null is enough to hold the member's place until
            // composeText fills it.
            return Json();
        }
        if (lineage::isLineageMember(key)) {
            // Returned without going through mergeScalar, so that two versions differing in their
            // lineage members do not count as a conflict for that alone.
            return t; // the write names the merged version anew
        }
        if (key == "notesByProject" && o.is_object() && t.is_object() &&
            (b == nullptr || b->is_object())) {
            return mergeNotes(b, o, t, conflicted);
        }
        return mergeScalar(b, o, t, conflicted);
    };
    outcome.document.rest = mergeObjects(&base.rest, ours.rest, theirs.rest, member);

    // A task that moved between projects on one side and was kept in its old project on the
    // other would be listed twice; the later copy gets an id of its own, as a load does.
    renewRepeatedTaskIds(outcome.document.projects);
    return outcome;
}

bool sameContent(const Document& a, const Document& b) {
    return a.rest == b.rest && std::equal(a.projects.begin(), a.projects.end(), b.projects.begin(),
                                          b.projects.end(), sameProject);
}

// A merged document carries theirs' lineage members where the sides differ, so sameContent would
// report a change even when the merge brought nothing into ours. Leaving those members out answers
// whether there is something to write.
bool sameContentIgnoringLineage(const Document& a, const Document& b) {
    const auto members = [](const Json& rest) {
        // Pointers to keys and values avoid copying the JSON; they hold only as long as both
        // documents do.
        std::vector<std::pair<const std::string*, const Json*>> kept;
        for (auto it = rest.begin(); it != rest.end(); ++it) {
            if (!lineage::isLineageMember(it.key())) {
                kept.emplace_back(&it.key(), &*it);
            }
        }
        return kept;
    };
    const auto ours = members(a.rest);
    const auto theirs = members(b.rest);
    const bool sameRest = std::equal(ours.begin(), ours.end(), theirs.begin(), theirs.end(),
                                     [](const auto& x, const auto& y) {
                                         return *x.first == *y.first && *x.second == *y.second;
                                     });
    return sameRest && std::equal(a.projects.begin(), a.projects.end(), b.projects.begin(),
                                  b.projects.end(), sameProject);
}

Document fromRoot(Json root) {
    Document document;
    // The projects have to be read before the next line overwrites them with null. The root must
    // be an object, which fromText checks before it calls.
    document.projects = rootdocument::projectsOf(&root);
    root["projects"] = Json();
    document.rest = std::move(root);
    return document;
}

std::string toText(const Document& document) {
    std::vector<std::string> outlines;
    outlines.reserve(document.projects.size());
    std::vector<StoredProject> projects;
    projects.reserve(document.projects.size());
    for (const Project& project : document.projects) {
        outlines.push_back(outlinewriter::storedOutline(project.tasks));
    }
    for (std::size_t i = 0; i < document.projects.size(); ++i) {
        projects.push_back({document.projects[i].id, document.projects[i].name, outlines[i]});
    }
    return composeText(document.rest, projects);
}

std::string composeText(const Json& rest, const std::vector<StoredProject>& projects) {
    std::size_t sizeHint = 2;
    for (const StoredProject& project : projects) {
        sizeHint += project.outline.size() + project.id.size() + project.name.size() + 32;
    }
    const auto writeProjects = [&](std::string& out) {
        out += '[';
        for (std::size_t i = 0; i < projects.size(); ++i) {
            if (i > 0) {
                out += ',';
            }
            outlinewriter::appendProject(out, projects[i].id, projects[i].name,
                                         projects[i].outline);
        }
        out += ']';
    };
    // A member already present is written in its own place, so the order of the root's members
    // does not change with a save.
    if (rest.is_object() && rest.contains("projects")) {
        return jsonwriter::dumpCompactWith(rest, "projects", writeProjects, sizeHint);
    }
    // Added last, without copying the members (which may nest deep).
    std::string text = rest.is_object() && !rest.empty() ? jsonwriter::dumpCompact(rest) : "{}";
    // Drops the closing brace to add one more member. {"a":1} becomes {"a":1 and needs a comma
    // first, while {} becomes a lone { of size 1 and must not get one.
    text.pop_back();
    text += text.size() > 1 ? ",\"projects\":" : "\"projects\":";
    writeProjects(text);
    text += '}';
    return text;
}

Document fromText(const std::string& text) {
    // No result from the fast reader is not yet an error: the general parser then has the last
    // word, and only text it cannot read as an object throws.
    if (std::optional<fastreader::Document> read = fastreader::read(std::string_view(text))) {
        Document document;
        document.projects = std::move(read->projects);
        document.rest = std::move(read->rootWithoutProjects);
        return document;
    }
    auto root = jsonreader::parse(text);
    if (!root || !root->is_object()) {
        throw RecordError("not a document");
    }
    return fromRoot(std::move(*root));
}

Document asStored(std::vector<Project> projects, Json rest) {
    for (Project& project : projects) {
        // Carries state from task to task, so each project starts with a new one and next() is
        // called for every task in order, also where the level turns out right.
        outlinewriter::StoredLevels levels;
        std::vector<std::pair<std::size_t, std::int64_t>> relevelled;
        std::size_t i = 0;
        for (const Task& task : std::as_const(project.tasks)) {
            if (const std::int64_t stored = levels.next(task.indentLevel);
                stored != task.indentLevel) {
                relevelled.emplace_back(i, stored);
            }
            ++i;
        }
        // Written only after the walk, so the list is not altered while it is being iterated. A
        // project whose levels are all right is not written to at all.
        for (const auto& [index, level] : relevelled) {
            project.tasks.mutableAt(index).indentLevel = level;
        }
    }
    return Document{std::move(projects), std::move(rest)};
}

bool sameTasks(const TaskList& a, const TaskList& b) {
    return a.equals(b, sameTask);
}

} // namespace quillbox::documentmerge
