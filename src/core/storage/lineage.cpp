/*
 * Reads, writes and compares the version ids that a root document carries. of() takes a lineage
 * out of a root and stamp() gives the root a fresh one built from its parents; contains() and
 * newestCommon() then relate two lineages by id alone, without looking at content. Ids read from a
 * document must pass isRevisionId(), while stamp() takes its parents' ids as they are. The cached
 * device name is the only state kept between calls.
 */
#include "core/storage/lineage.h"

#include "core/records/uuid.h"

#include <QString>
#include <QSysInfo>

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <unordered_set>

namespace quillbox::lineage {

namespace {

constexpr std::string_view kContentPrefix = "sha256-";

// Empty text passes too, so callers check the length themselves. Upper-case digits fail.
bool isHex(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The pointer leads into root and holds only while root is left unchanged; null stands for a
// missing key and for a root that is no object.
const Json* member(const Json& root, std::string_view key) {
    if (!root.is_object()) {
        return nullptr;
    }
    const auto found = root.find(std::string(key));
    return found == root.end() ? nullptr : &*found;
}

} // namespace

bool Lineage::contains(std::string_view id) const {
    // An unknown lineage has an empty revision; without this check an empty id would match it.
    return !id.empty() &&
           (revision == id || std::find(ancestors.begin(), ancestors.end(), id) != ancestors.end());
}

bool isRevisionId(std::string_view id) {
    if (id.starts_with(kContentPrefix)) {
        const std::string_view digest = id.substr(kContentPrefix.size());
        return isSha256Hex(digest);
    }
    if (id.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < id.size(); ++i) {
        // Groups of 8-4-4-4-12 digits put the dashes at 8, 13, 18 and 23.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? id[i] != '-' : !isHex(id.substr(i, 1))) {
            return false;
        }
    }
    return true;
}

Lineage of(const Json& root) {
    Lineage result;
    if (const Json* revision = member(root, kRevisionKey);
        revision && revision->is_string() &&
        isRevisionId(revision->get_ref<const std::string&>())) {
        result.revision = revision->get<std::string>();
    }
    if (const Json* ancestors = member(root, kAncestorsKey); ancestors && ancestors->is_array()) {
        for (const Json& id : *ancestors) {
            // Counts accepted ids, so malformed entries use up none of the limit.
            if (result.ancestors.size() >= kMaxAncestors) {
                break;
            }
            if (id.is_string() && isRevisionId(id.get_ref<const std::string&>())) {
                result.ancestors.push_back(id.get<std::string>());
            }
        }
    }
    return result;
}

Lineage stamp(Json& root, const std::vector<const Lineage*>& parents) {
    Lineage result;
    result.revision = newId();
    // The views point into result.revision and the parents' own strings, which stay put while
    // result.ancestors grows and reallocates.
    std::unordered_set<std::string_view> seen{result.revision};
    const auto add = [&](const std::string& id) {
        if (!id.empty() && result.ancestors.size() < kMaxAncestors && seen.insert(id).second) {
            result.ancestors.push_back(id);
        }
    };
    for (const Lineage* parent : parents) {
        add(parent->revision);
    }
    // Each parent's history in turn, newest first, so both sides' recent versions stay.
    for (std::size_t depth = 0; result.ancestors.size() < kMaxAncestors; ++depth) {
        // With parents A (a1, a2) and B (b1) the list becomes A, B, a1, b1, a2; a round in which
        // no parent reaches this depth ends it.
        bool any = false;
        for (const Lineage* parent : parents) {
            if (depth < parent->ancestors.size()) {
                any = true;
                add(parent->ancestors[depth]);
            }
        }
        if (!any) {
            break;
        }
    }
    root[std::string(kRevisionKey)] = result.revision;
    Json ancestors = Json::array();
    for (const std::string& id : result.ancestors) {
        ancestors.push_back(id);
    }
    root[std::string(kAncestorsKey)] = std::move(ancestors);
    root[std::string(kWriterKey)] = Json{{"revision", result.revision}, {"device", thisDevice()}};
    return result;
}

const std::string& thisDevice() {
    // Never destroyed: a file's thread may still be keeping a version while the program's
    // static objects are torn down at exit.
    static const std::string* const name =
        new std::string(QSysInfo::machineHostName().toStdString());
    return *name;
}

std::string writerOf(const Json& root) {
    const Json* writer = member(root, kWriterKey);
    const Json* revision = member(root, kRevisionKey);
    if (writer == nullptr || revision == nullptr || !writer->is_object() ||
        !revision->is_string()) {
        return {};
    }
    const Json* claimed = member(*writer, "revision");
    const Json* device = member(*writer, "device");
    // A missing or non-string device, or a claim for another revision, leaves the writer unknown.
    if (claimed == nullptr || device == nullptr || !device->is_string() || *claimed != *revision) {
        return {};
    }
    return device->get<std::string>();
}

std::string sha256Hex(std::string_view text) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    if (EVP_Digest(text.data(), text.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1) {
        return {};
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(std::size_t(size) * 2);
    for (unsigned int i = 0; i < size; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0xf];
    }
    return hex;
}

bool isSha256Hex(std::string_view text) {
    return text.size() == 64 && isHex(text);
}

std::string contentRevision(std::string_view plainText) {
    const std::string digest = sha256Hex(plainText);
    // A failed digest gives an empty id, not the bare prefix, so the lineage still counts as
    // unknown.
    return digest.empty() ? std::string() : std::string(kContentPrefix) + digest;
}

std::string newestCommon(const Lineage& ours, const Lineage& theirs) {
    // If ours is r3 (r2, r1) and theirs r4 (r2, r1), r3 is not in theirs and the loop returns r2,
    // the first match in newest-first order.
    if (theirs.contains(ours.revision)) {
        return ours.revision;
    }
    for (const std::string& id : ours.ancestors) {
        if (theirs.contains(id)) {
            return id;
        }
    }
    return {};
}

bool isLineageMember(std::string_view key) {
    return key == kRevisionKey || key == kAncestorsKey || key == kWriterKey;
}

} // namespace quillbox::lineage
