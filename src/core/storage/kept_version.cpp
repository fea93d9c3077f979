/*
 * Turns origins into their stable names and back; the reverse lookup compares against the forward
 * one, so each name is spelled once.
 */
#include "core/storage/kept_version.h"

namespace quillbox {

const char* originName(KeptVersion::Origin origin) {
    switch (origin) {
    case KeptVersion::Origin::OtherDevice:
        return "other-device";
    case KeptVersion::Origin::ConflictCopy:
        return "conflict-copy";
    case KeptVersion::Origin::Saved:
        break;
    }
    return "saved";
}

std::optional<KeptVersion::Origin> originNamed(std::string_view name) {
    // An origin missing from this list reads back as none, even when originName has a case for it.
    for (const auto origin : {KeptVersion::Origin::Saved, KeptVersion::Origin::OtherDevice,
                              KeptVersion::Origin::ConflictCopy}) {
        if (name == originName(origin)) {
            return origin;
        }
    }
    return std::nullopt;
}

} // namespace quillbox
