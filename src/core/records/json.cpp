/*
 * Copies a JSON tree with a stack of source and target pairs in place of recursion, so depth uses
 * heap memory rather than the call stack.
 */
#include "core/records/json.h"

#include <utility>
#include <vector>

namespace quillbox {

// Each container is filled completely before its members are visited: slots are then stable.
Json copyJson(const Json& source) {
    Json result;
    std::vector<std::pair<const Json*, Json*>> pending{{&source, &result}};
    while (!pending.empty()) {
        // Copied out, since pop_back destroys the entry and later pushes may move the stack's
        // storage.
        const auto [from, to] = pending.back();
        pending.pop_back();
        if (from->is_object()) {
            *to = Json::object();
            to->get_ref<Json::object_t&>().reserve(from->size());
            // Inserting every key in source order lets the second loop walk both objects in step,
            // without lookups.
            for (auto it = from->begin(); it != from->end(); ++it) {
                (*to)[it.key()] = nullptr;
            }
            auto target = to->begin();
            for (auto it = from->begin(); it != from->end(); ++it, ++target) {
                pending.emplace_back(&*it, &*target);
            }
        } else if (from->is_array()) {
            *to = Json::array();
            // Sized at once, because growing the array later would invalidate the pointers already
            // pushed.
            to->get_ref<Json::array_t&>().resize(from->size());
            for (std::size_t i = 0; i < from->size(); ++i) {
                pending.emplace_back(&(*from)[i], &(*to)[i]);
            }
        } else {
            *to = *from;
        }
    }
    return result;
}

} // namespace quillbox
