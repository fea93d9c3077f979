#pragma once

#include <QString>
#include <QtGlobal>

#include <string>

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

} // namespace quillbox
