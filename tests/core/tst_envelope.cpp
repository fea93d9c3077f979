/*
 * Checks the encrypted text envelope, "QBXDB1:" followed by the Base64 IV, a colon and the Base64
 * ciphertext, sealed with AES-256 in CBC mode. Small helpers take envelopes apart and rebuild
 * them, so tests can damage one chosen byte and predict what decryption makes of it. The central
 * rule is that decrypt() hands back its input unchanged when the envelope is malformed or its
 * padding fails. Decrypting in slices must agree with decrypting in one piece, and the openssl
 * tool serves as an independent judge of key, cipher and padding.
 */
#include "core/storage/envelope.h"
#include "core/storage/storage_passphrase.h"

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <optional>
#include <string>

using namespace quillbox;

namespace {

// Both members hold raw bytes, already decoded from Base64, so offsets into them are cipher block
// offsets.
struct Pieces {
    QByteArray iv;
    QByteArray cipherText;
};

// Splits a well-formed envelope into its decoded IV and ciphertext.
Pieces piecesOf(const std::string& envelope) {
    // Text without exactly three pieces gives empty members. fromBase64() skips characters it does
    // not know, so this suits only envelopes known to be well formed.
    const QList<QByteArray> parts = QByteArray::fromStdString(envelope).split(':');
    if (parts.size() != 3) {
        return {};
    }
    return {QByteArray::fromBase64(parts[1]), QByteArray::fromBase64(parts[2])};
}

// The reverse of piecesOf(). It checks nothing, which lets tests wrap damaged ciphertext in a
// correct outer form.
std::string envelopeOf(const QByteArray& iv, const QByteArray& cipherText) {
    return "QBXDB1:" + iv.toBase64().toStdString() + ":" + cipherText.toBase64().toStdString();
}

// The form in which the openssl tool takes a key after -K.
QByteArray hex(const envelope::Key& key) {
    return QByteArray(reinterpret_cast<const char*>(key.data()), static_cast<qsizetype>(key.size()))
        .toHex();
}

// The raw form, for comparison with a binary digest.
QByteArray bytesOf(const envelope::Key& key) {
    return QByteArray(reinterpret_cast<const char*>(key.data()),
                      static_cast<qsizetype>(key.size()));
}

// Runs the OpenSSL command-line tool with `input` on stdin; none when it fails.
std::optional<QByteArray> runOpenssl(const QStringList& args, const QByteArray& input) {
    QProcess process;
    process.start(QStringLiteral("openssl"), args);
    if (!process.waitForStarted()) {
        return std::nullopt;
    }
    process.write(input);
    // Closing the channel signals the end of input. Without it openssl would keep waiting for more
    // until the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

// Passed explicitly where a test should not depend on the installation's own key.
const envelope::Key kTestKey = envelope::deriveKey("test pass phrase");

} // namespace

class TstEnvelope : public QObject {
    Q_OBJECT

private slots:
    void encryptThenDecrypt_roundTrip_data();
    void encryptThenDecrypt_roundTrip();
    void encryptTwice_differentEnvelopesOfEqualLength();
    void decryptMalformed_givesInputUnchanged_data();
    void decryptMalformed_givesInputUnchanged();
    void decryptUnderOtherKey_neverGivesPlaintext();
    void decryptInSlices_givesOnePieceResult_data();
    void decryptInSlices_givesOnePieceResult();
    void decrypt_largeText_roundTrip();
    void decryptMalformedUtf8_givesReplacementCharacters();
    void installationKey_isSha256OfPassphrase();
    void encrypt_opensByOpensslCommandLine();
    void opensslCiphertext_opensByDecrypt();
};

void TstEnvelope::encryptThenDecrypt_roundTrip_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("ascii") << QByteArray(R"({"projects":[]})");
    QTest::newRow("non-ASCII") << QByteArray("ção ✓ 😀");
    // A text that already fills a block still gains a whole block of padding, the boundary where a
    // wrong length calculation would show.
    QTest::newRow("exactly one block") << QByteArray(16, 'x');
    QTest::newRow("many blocks") << QByteArray(1000, 'y');
}

void TstEnvelope::encryptThenDecrypt_roundTrip() {
    QFETCH(QByteArray, text);
    const std::string plain = text.toStdString();

    const std::string sealed = envelope::encrypt(plain, kTestKey);
    QVERIFY(sealed.starts_with("QBXDB1:"));
    QVERIFY(envelope::looksLikeEnvelope(sealed));
    QCOMPARE(sealed.find_first_of("\r\n "), std::string::npos);

    const QList<QByteArray> parts = QByteArray::fromStdString(sealed).split(':');
    QCOMPARE(parts.size(), 3);
    // 16 bytes are five groups of three and one byte left over, so the Base64 text has 6 * 4 = 24
    // characters and ends in two padding signs.
    QCOMPARE(parts[1].size(), 24);
    QVERIFY(parts[1].endsWith("=="));
    const Pieces pieces = piecesOf(sealed);
    QCOMPARE(pieces.iv.size(), 16);
    // PKCS#7 always pads: n bytes become 16 * (n / 16 + 1).
    QCOMPARE(pieces.cipherText.size(), 16 * (text.size() / 16 + 1));

    QCOMPARE(envelope::decrypt(sealed, kTestKey), plain);
    // Without a key argument both calls use the installation's key, so they must also agree with
    // each other.
    QCOMPARE(envelope::decrypt(envelope::encrypt(plain)), plain);
}

void TstEnvelope::encryptTwice_differentEnvelopesOfEqualLength() {
    const std::string text = R"({"projects":[{"id":"a"}]})";
    const std::string first = envelope::encrypt(text);
    const std::string second = envelope::encrypt(text);
    QVERIFY(first != second);
    // The IV differs on each call but has a fixed size, so length depends on the text alone: 25
    // bytes are padded to 32, and the envelope has 7 + 24 + 1 + 44 = 76 characters.
    QCOMPARE(first.size(), second.size());
    QVERIFY(piecesOf(first).iv != piecesOf(second).iv);
}

void TstEnvelope::decryptMalformed_givesInputUnchanged_data() {
    QTest::addColumn<QByteArray>("input");

    // 16 bytes of plaintext end in a whole block of padding bytes 0x10.
    const std::string plain(16, 'p');
    // Most rows below damage this one envelope in a single way, so a row that fails points at one
    // rule of the format.
    const std::string good = envelope::encrypt(plain, kTestKey);
    const Pieces pieces = piecesOf(good);
    const QByteArray goodIvB64 = pieces.iv.toBase64();
    const QByteArray goodCtB64 = pieces.cipherText.toBase64();
    const QByteArray prefix = "QBXDB1:" + goodIvB64 + ":";

    QTest::newRow("plain JSON") << QByteArray(R"({"projects":[]})");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("tag without colon") << QByteArray("QBXDB1");
    QTest::newRow("tag only") << QByteArray("QBXDB1:");
    QTest::newRow("lower-case tag") << QByteArray::fromStdString(good).replace("QBXDB1", "qbxdb1");
    QTest::newRow("four pieces") << QByteArray::fromStdString(good + ":AAAA");
    QTest::newRow("two pieces") << QByteArray("QBXDB1:" + goodCtB64);
    QTest::newRow("leading space") << QByteArray::fromStdString(" " + good);
    QTest::newRow("trailing newline") << QByteArray::fromStdString(good + "\n");
    // Many Base64 decoders skip line breaks and unknown characters. This row and the next require
    // a strict one, which rejects the whole envelope.
    QTest::newRow("line break inside Base64")
        << QByteArray(prefix + goodCtB64.left(4) + "\n" + goodCtB64.mid(4));
    QTest::newRow("URL-safe character") << QByteArray(prefix + "-" + goodCtB64.mid(1));
    // Cutting the two padding signs leaves 22 characters, which a lenient decoder would still turn
    // into 16 bytes.
    QTest::newRow("padding missing")
        << QByteArray("QBXDB1:" + goodIvB64.chopped(2) + ":" + goodCtB64);
    // Overwrites characters 4 and 5, so the length stays 24 and only the place of the padding
    // signs is wrong.
    QTest::newRow("padding inside")
        << QByteArray("QBXDB1:" + goodIvB64.left(4) + "==" + goodIvB64.mid(6) + ":" + goodCtB64);
    QTest::newRow("IV of 15 bytes")
        << QByteArray("QBXDB1:" + pieces.iv.left(15).toBase64() + ":" + goodCtB64);
    QTest::newRow("IV of 17 bytes")
        << QByteArray("QBXDB1:" + (pieces.iv + 'x').toBase64() + ":" + goodCtB64);
    QTest::newRow("empty IV") << QByteArray("QBXDB1::" + goodCtB64);
    // The prefix ends in a colon, so there are three pieces and the last is empty. Padding makes
    // even empty text one block long, so no real envelope looks like this.
    QTest::newRow("empty ciphertext") << prefix;
    QTest::newRow("ciphertext not whole blocks")
        << QByteArray(prefix + pieces.cipherText.left(17).toBase64());

    // Flipping bit 0 of the first block's last byte turns the final padding byte 0x10 into
    // 0x11, which can never verify.
    QByteArray tampered = pieces.cipherText;
    // In CBC mode each decrypted block is combined by XOR with the ciphertext block before it, so
    // a bit flipped at byte 15 garbles the first block and flips the same bit at byte 15 of the
    // second.
    tampered[15] = static_cast<char>(tampered[15] ^ 0x01);
    QTest::newRow("padding fails") << QByteArray::fromStdString(envelopeOf(pieces.iv, tampered));
}

void TstEnvelope::decryptMalformed_givesInputUnchanged() {
    QFETCH(QByteArray, input);
    const std::string text = input.toStdString();
    QCOMPARE(envelope::decrypt(text, kTestKey), text);
}

void TstEnvelope::decryptUnderOtherKey_neverGivesPlaintext() {
    const std::string plain = R"({"projects":[]})";
    const envelope::Key otherKey = envelope::deriveKey("another pass phrase");
    // The padding almost always fails (text unchanged); when it verifies by chance the
    // result is garbage, never the document.
    for (int i = 0; i < 50; ++i) {
        // A fresh IV each round gives the wrong key a different padding byte to decode, so the 50
        // rounds are not repeats of one case.
        const std::string sealed = envelope::encrypt(plain, kTestKey);
        const std::string opened = envelope::decrypt(sealed, otherKey);
        QVERIFY(opened == sealed || opened != plain);
    }
}

void TstEnvelope::decryptInSlices_givesOnePieceResult_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("opens"); // to the plaintext

    // Not a multiple of 3 or 16 bytes, so slices end inside Base64 groups' bytes and blocks.
    std::string plain;
    for (int i = 0; plain.size() < 100'001; ++i) {
        plain += "{\"id\":\"" + std::to_string(i) + "\",\"title\":\"tarefa ção ✓\"},";
    }
    plain.resize(100'001);
    const std::string good = envelope::encrypt(plain, kTestKey);
    const Pieces pieces = piecesOf(good);
    const QByteArray prefix = "QBXDB1:" + pieces.iv.toBase64() + ":";
    // The padded text has 100'016 bytes, so this is 50'008, byte 8 of its block and well away from
    // either end.
    const qsizetype middle = pieces.cipherText.size() / 2;

    QTest::newRow("opens") << QByteArray::fromStdString(good) << true;
    QByteArray padding = pieces.cipherText;
    // The byte 17 from the end closes the next-to-last block, so the flip reaches the final
    // padding byte. 100'001 bytes leave one in the last block and 15 bytes of padding, so 0x0f
    // becomes 0x0e while its neighbours stay 0x0f, and the padding fails.
    padding[padding.size() - 17] = static_cast<char>(padding[padding.size() - 17] ^ 0x01);
    QTest::newRow("padding fails")
        << QByteArray::fromStdString(envelopeOf(pieces.iv, padding)) << false;
    // A changed block garbles itself and the next, wherever the slices fall.
    QByteArray garbled = pieces.cipherText;
    garbled[middle] = static_cast<char>(garbled[middle] ^ 0x40);
    QTest::newRow("block in the middle changed")
        << QByteArray::fromStdString(envelopeOf(pieces.iv, garbled)) << false;
    QByteArray text = QByteArray::fromStdString(good);
    QTest::newRow("non-Base64 character in the middle")
        << QByteArray(text).replace(text.size() / 2, 1, "-") << false;
    // The tag, IV and colons take 7 + 24 + 1 = 32 characters, a multiple of 4. Rounding the offset
    // down to a multiple of 4 therefore lands on the start of a Base64 group, and "AA==" is a
    // valid group in the wrong place.
    QTest::newRow("padding character in the middle")
        << QByteArray(text).replace(text.size() / 2 & ~qsizetype{3}, 4, "AA==") << false;
    QTest::newRow("ciphertext not whole blocks")
        << QByteArray(prefix + pieces.cipherText.chopped(1).toBase64()) << false;
    // There are fewer blocks than slices here. The envelope does open, to "x", but false skips the
    // checks below that expect the long text.
    QTest::newRow("one block") << QByteArray::fromStdString(envelope::encrypt("x", kTestKey))
                               << false;
}

// Every slicing gives what decrypting in one piece gives, failures included.
void TstEnvelope::decryptInSlices_givesOnePieceResult() {
    QFETCH(QByteArray, input);
    QFETCH(bool, opens);
    const std::string text = input.toStdString();
    // A single slice is the reference result, whether that is plaintext, garbage or the unchanged
    // input.
    const std::string whole = envelope::decryptInSlices(text, kTestKey, 1);
    if (opens) {
        QVERIFY(whole != text);
        QCOMPARE(whole.size(), std::size_t{100'001});
    }
    // The counts include odd ones, which do not divide the text evenly, and 64, far more than the
    // single block of the last row.
    for (const std::size_t slices : {2, 3, 7, 8, 64}) {
        QVERIFY2(envelope::decryptInSlices(text, kTestKey, slices) == whole,
                 qPrintable(QString::number(slices)));
    }
    QVERIFY(envelope::decrypt(text, kTestKey) == whole);
}

void TstEnvelope::decrypt_largeText_roundTrip() {
    // Past the size decrypt() opens in slices on its own.
    std::string plain(9 << 20, 'a');
    // Breaks up the run of equal letters at a step that is no multiple of 16, so pieces joined in
    // the wrong order or at the wrong place would show.
    for (std::size_t i = 0; i < plain.size(); i += 4093) {
        plain[i] = static_cast<char>('b' + i % 20);
    }
    const std::string sealed = envelope::encrypt(plain, kTestKey);
    QVERIFY(envelope::decrypt(sealed, kTestKey) == plain);
    std::string tampered = sealed;
    // The text fills whole blocks, so the last block is nothing but padding. This character
    // encodes bits of the bytes 21 and 20 from the end, in the block before it, so padding bytes
    // change and the envelope must come back as it was.
    tampered[tampered.size() - 30] = tampered[tampered.size() - 30] == 'A' ? 'B' : 'A';
    QVERIFY(envelope::decrypt(tampered, kTestKey) == tampered);
}

void TstEnvelope::decryptMalformedUtf8_givesReplacementCharacters() {
    // The literal is split because "b" is a hexadecimal digit and would otherwise be read as part
    // of the \xfe escape. Each invalid byte becomes its own U+FFFD, so 4 bytes go in and 8 come
    // out: such text does not survive the round trip byte for byte.
    const std::string sealed = envelope::encrypt("a\xff\xfe"
                                                 "b",
                                                 kTestKey);
    QCOMPARE(envelope::decrypt(sealed, kTestKey), std::string("a\uFFFD\uFFFD"
                                                              "b"));
}

void TstEnvelope::installationKey_isSha256OfPassphrase() {
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty()) {
        QSKIP("openssl command-line tool not installed");
    }
    // The digest is computed outside the program, so this fixes the key derivation itself: one
    // plain SHA-256 over the passphrase's bytes. A change there would leave existing files
    // impossible to open.
    const auto digest =
        runOpenssl({"dgst", "-sha256", "-binary"}, QByteArray(envelope::kStoragePassphrase));
    QVERIFY(digest.has_value());
    QCOMPARE(bytesOf(envelope::encKey()), *digest);

    // Accented letters must be hashed as their UTF-8 bytes, the same ones openssl receives here.
    const auto nonAscii = runOpenssl({"dgst", "-sha256", "-binary"}, QByteArray("chave ção"));
    QVERIFY(nonAscii.has_value());
    QCOMPARE(bytesOf(envelope::deriveKey("chave ção")), *nonAscii);
}

void TstEnvelope::encrypt_opensByOpensslCommandLine() {
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty()) {
        QSKIP("openssl command-line tool not installed");
    }
    const QByteArray plain = R"({"projects":[],"workspaceName":"Ção ✓ 😀"})";
    const Pieces pieces = piecesOf(envelope::encrypt(plain.toStdString()));
    // openssl removes the PKCS#7 padding itself and exits with an error when it is wrong, so a
    // result at all already confirms key, IV, mode and padding.
    const auto opened =
        runOpenssl({"enc", "-d", "-aes-256-cbc", "-K", QString::fromLatin1(hex(envelope::encKey())),
                    "-iv", QString::fromLatin1(pieces.iv.toHex())},
                   pieces.cipherText);
    QVERIFY(opened.has_value());
    QCOMPARE(*opened, plain);
}

void TstEnvelope::opensslCiphertext_opensByDecrypt() {
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty()) {
        QSKIP("openssl command-line tool not installed");
    }
    const QByteArray plain = "tarefa concluída ✓ 😀 — 32 bytes and more";
    // A fixed IV is passed to openssl and written into the envelope as well, since decrypt() has
    // no other source for it.
    const QByteArray iv = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
    const auto cipherText =
        runOpenssl({"enc", "-aes-256-cbc", "-K", QString::fromLatin1(hex(kTestKey)), "-iv",
                    QString::fromLatin1(iv.toHex())},
                   plain);
    QVERIFY(cipherText.has_value());
    QCOMPARE(envelope::decrypt(envelopeOf(iv, *cipherText), kTestKey), plain.toStdString());
}

// No application object is created. The QProcess calls above manage without an event loop because
// they use the blocking waitFor functions.
QTEST_APPLESS_MAIN(TstEnvelope)
#include "tst_envelope.moc"
