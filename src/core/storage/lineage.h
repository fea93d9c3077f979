#pragma once

#include "core/records/json.h"

#include <string>
#include <string_view>
#include <vector>

namespace quillbox::lineage {

// Every version of a workspace written by this program names itself and its recent
// ancestors in two root members, so that a writer meeting another version of the file (from
// a second window, or from another device through a sync engine) can tell whether it
// descends from its own, is older than it, or is a sibling made from an older version, and
// so which document the two have in common.
inline constexpr std::string_view kRevisionKey = "revision";
inline constexpr std::string_view kAncestorsKey = "ancestors";
// How many ancestors a version names: enough for a device that was away for a long while
// (each save is one), small beside any workspace.
inline constexpr std::size_t kMaxAncestors = 64;
// Which device wrote the version: {"revision": <the revision it wrote>, "device": <name>}.
// Bound to the revision, since a build that does not know this member carries it over
// unchanged into the versions it writes: a claim naming another revision is not believed.
inline constexpr std::string_view kWriterKey = "writtenBy";

struct Lineage {
    std::string revision;               // empty: a version written without one
    std::vector<std::string> ancestors; // newest first

    bool known() const { return !revision.empty(); }
    // Whether `id` is this version or one of its ancestors.
    bool contains(std::string_view id) const;
};

// The lineage a root document names. Members of the wrong type, and ids that are not of the
// shape this program makes, are left out: ids become file names in the version store.
Lineage of(const Json& root);

// Whether `id` has the shape of a revision id (a UUID in lower case, or a content id).
bool isRevisionId(std::string_view id);

// Gives `root` a new revision whose parents are the given versions (the one written over,
// and for a merge the other side's too): their revisions come first, then their ancestors
// in turn, each once, at most kMaxAncestors, and names this device as its writer. Returns the
// new lineage.
Lineage stamp(Json& root, const std::vector<const Lineage*>& parents);

// This device's name, as versions it writes are marked with (its host name).
const std::string& thisDevice();
// The device `root` says wrote it, when that claim is about its own revision; else empty.
std::string writerOf(const Json& root);

// The revision that content alone names, for a version written without one (an older build
// wrote it): every device reading the same bytes gives it the same id.
std::string contentRevision(std::string_view plainText);

// The SHA-256 of `text` in lower-case hex (64 characters); empty should libcrypto fail.
std::string sha256Hex(std::string_view text);
// Whether `text` is such a digest.
bool isSha256Hex(std::string_view text);

// The newest version both descend from, as ours knows its history: the first of ours'
// revision and ancestors that theirs contains. Empty when they share none.
std::string newestCommon(const Lineage& ours, const Lineage& theirs);

// Whether a root member belongs to the lineage (a merge leaves those to the write).
bool isLineageMember(std::string_view key);

} // namespace quillbox::lineage
