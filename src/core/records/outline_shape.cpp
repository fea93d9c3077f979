/*
 * Writes back the levels that lifts() works out for a whole outline, leaving other rows untouched.
 */
#include "core/records/outline_shape.h"

namespace quillbox::outlineshape {

void lift(std::vector<Task>& tasks) {
    for (const Lift& one : lifts(tasks.begin(), tasks.end(), 0, tasks.size())) {
        tasks[one.row].indentLevel = one.level;
    }
}

} // namespace quillbox::outlineshape
