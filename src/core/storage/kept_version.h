#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <string>
#include <string_view>

namespace quillbox {

// One version of a workspace kept in the version store, as its history lists it.
struct KeptVersion {
    enum class Origin {
        Saved,        // written by this program on this device
        OtherDevice,  // taken in from the file after another device wrote it
        ConflictCopy, // read from a conflict copy a sync engine left beside the file
    };

    std::string revision; // the version's id (see lineage)
    qint64 keptAtMs = 0;  // when it was written, in ms since the epoch (UTC)
    QString device;       // the device that wrote it; empty when unknown
    Origin origin = Origin::Saved;
};

// The stable name of an origin, as the version store's journal holds it and the command line
// prints it. Journals already written hold these names: never change one.
const char* originName(KeptVersion::Origin origin);
// The origin with that name; none for a name this program does not know.
std::optional<KeptVersion::Origin> originNamed(std::string_view name);

} // namespace quillbox
