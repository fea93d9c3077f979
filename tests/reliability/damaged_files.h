#pragma once

// The damaged and hostile workspace files, each with the outcome the load must have. Shared
// by the in-process test and the memory probe's test.

#include "core/storage/envelope.h"
#include "reliability_support.h"

#include <QByteArray>
#include <QString>

#include <string>
#include <vector>

namespace quillbox::testing {

enum class Outcome {
    Loads,          // the stored workspace is shown
    ReadsAsNothing, // the file reads as no document: defaults, file kept aside by the first save
    RecordFailure,  // a record fails to read: fall-back, file kept aside by the first save
};

struct DamagedFile {
    QString name;
    QByteArray content;
    Outcome outcome;
    // Peak memory may grow by this many times the file's size (see tst_damaged_files). Files
    // of nothing but structure cost more: each 29-byte task of the deep tree becomes a parsed
    // object, a record and, for the save, a tree node, an object and text again.
    int memoryFactor = 8;
};

inline constexpr int kHostileDepth = 100000;

inline QByteArray fixture(const QString& name) {
    return readBytes(QStringLiteral(QUILLBOX_TEST_DATA_DIR "/workspaces/") + name);
}

// A task tree kHostileDepth levels deep: task i is the only child of task i - 1.
inline QByteArray deepTree() {
    std::string text = R"({"projects":[{"id":"p","name":"Fundo","tasks":[)";
    for (int i = 0; i < kHostileDepth; ++i) {
        text += R"({"id":"t)" + std::to_string(i) + R"(","children":[)";
    }
    for (int i = 0; i < kHostileDepth; ++i) {
        text += "]}";
    }
    text += "]}]}";
    return QByteArray::fromStdString(text);
}

inline std::string deepArrays() {
    return std::string(static_cast<std::size_t>(kHostileDepth), '[') +
           std::string(static_cast<std::size_t>(kHostileDepth), ']');
}

// An unknown member nested kHostileDepth levels deep, followed by more members: what makes a
// recursive parser, copy or writer run out of stack.
inline QByteArray deepUnknownMember() {
    return QByteArray::fromStdString(R"({"extra":)" + deepArrays() +
                                     R"(,"projects":[{"id":"p","name":"A"}],"workspaceName":"W"})");
}

inline QByteArray tenMegabyteTitle() {
    const std::string title(10u << 20, 'x');
    return QByteArray::fromStdString(envelope::encrypt(
        R"({"projects":[{"id":"p","name":"A","tasks":[{"id":"t","title":")" + title + R"("}]}]})"));
}

inline std::vector<DamagedFile> damagedFiles() {
    using O = Outcome;
    return {
        {"empty file", fixture("empty.qbxdb"), O::ReadsAsNothing},
        {"envelope in two pieces", fixture("envelope_two_pieces.qbxdb"), O::ReadsAsNothing},
        {"envelope in four pieces", fixture("envelope_four_pieces.qbxdb"), O::ReadsAsNothing},
        {"envelope with bad Base64", fixture("envelope_bad_base64.qbxdb"), O::ReadsAsNothing},
        {"envelope with a 15-byte IV", fixture("envelope_iv_15_bytes.qbxdb"), O::ReadsAsNothing},
        {"ciphertext not a whole block", fixture("envelope_partial_block.qbxdb"),
         O::ReadsAsNothing},
        {"ciphertext last byte flipped", fixture("envelope_flipped_last_byte.qbxdb"),
         O::ReadsAsNothing},
        {"envelope under another pass phrase", fixture("envelope_other_passphrase.qbxdb"),
         O::ReadsAsNothing},
        {"valid envelope of non-JSON text", fixture("envelope_not_json.qbxdb"), O::ReadsAsNothing},
        {"JSON array", fixture("json_array.qbxdb"), O::ReadsAsNothing},
        {"invalid UTF-8 in plain JSON", fixture("invalid_utf8.qbxdb"), O::ReadsAsNothing},
        {"raw NUL byte in a string", fixture("nul_byte.qbxdb"), O::ReadsAsNothing},
        {"escaped NUL in names and titles", fixture("nul_escaped.qbxdb"), O::Loads},
        {"tree 100000 levels deep", deepTree(), O::Loads, 50},
        {"unknown member 100000 levels deep", deepUnknownMember(), O::Loads, 150},
        {"indentLevel 1e308 and -1e308", fixture("indent_level_extremes.qbxdb"), O::Loads},
        {"color beyond 64 bits", fixture("color_beyond_64_bits.qbxdb"), O::Loads},
        {"10 MB title in an envelope", tenMegabyteTitle(), O::Loads},
        {"duplicate keys", fixture("duplicate_keys.qbxdb"), O::Loads},
        {"two tasks with the same id", fixture("duplicate_task_ids.qbxdb"), O::Loads},
        {"task record of the wrong type", fixture("record_failure_task.qbxdb"), O::RecordFailure},
        {"plain workspace", fixture("plain_workspace.qbxdb"), O::Loads},
        {"the same workspace in a valid envelope",
         QByteArray::fromStdString(
             envelope::encrypt(fixture("plain_workspace.qbxdb").toStdString())),
         O::Loads},
    };
}

} // namespace quillbox::testing
