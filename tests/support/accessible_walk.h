#pragma once

#include <QAccessible>
#include <QAccessibleInterface>

#include <functional>

namespace quillbox::testing {

// Visits `root` and every shown accessible under it, parents before their children.
inline void walkAccessibles(QAccessibleInterface* root,
                            const std::function<void(QAccessibleInterface*)>& visit) {
    visit(root);
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface* child = root->child(i);
        if (child && !child->state().invisible) {
            walkAccessibles(child, visit);
        }
    }
}

} // namespace quillbox::testing
