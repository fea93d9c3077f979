#include "core/storage/envelope.h"

#include "core/storage/storage_passphrase.h"
#include "core/utf8.h"

#include <QByteArray>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>

namespace quillbox::envelope {

namespace {

constexpr std::string_view kPrefix = "QBXDB1:";
constexpr std::size_t kBlockSize = 16;
// EVP lengths are ints; feed large buffers in slices well below INT_MAX.
constexpr std::size_t kChunk = std::size_t{1} << 30;

static_assert(kPrefix.substr(0, kTag.size()) == kTag);

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherCtx newContext() {
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx) {
        throw std::runtime_error("cannot allocate cipher context");
    }
    return ctx;
}

const unsigned char* bytesOf(const char* data) {
    return reinterpret_cast<const unsigned char*>(data);
}

std::string toBase64(const unsigned char* data, std::size_t size) {
    const QByteArray raw =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QByteArray encoded = raw.toBase64(QByteArray::Base64Encoding);
    return encoded.toStdString();
}

// Strict RFC 4648 decoding: the standard alphabet, "=" padding, nothing else. Re-encoding
// the result and comparing also rejects a missing or misplaced "=", whitespace, a length
// that is not a multiple of 4 and non-zero bits left over in the last character, so only
// the one canonical spelling of each byte string is accepted.
std::optional<QByteArray> fromBase64Strict(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    const QByteArray input =
        QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size()));
    auto result = QByteArray::fromBase64Encoding(
        input, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!result) {
        return std::nullopt;
    }
    if (result.decoded.toBase64(QByteArray::Base64Encoding) != input) {
        return std::nullopt;
    }
    return std::move(result.decoded);
}

std::optional<std::string> openEnvelope(std::string_view text, const Key& key) {
    if (!text.starts_with(kPrefix)) {
        return std::nullopt;
    }
    const std::string_view rest = text.substr(kPrefix.size());
    const std::size_t colon = rest.find(':');
    if (colon == std::string_view::npos || rest.find(':', colon + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    const auto iv = fromBase64Strict(rest.substr(0, colon));
    const auto cipherText = fromBase64Strict(rest.substr(colon + 1));
    if (!iv || !cipherText || iv->size() != static_cast<qsizetype>(kBlockSize) ||
        cipherText->isEmpty() || cipherText->size() % static_cast<qsizetype>(kBlockSize) != 0) {
        return std::nullopt;
    }

    const CipherCtx ctx = newContext();
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(),
                           bytesOf(iv->constData())) != 1) {
        return std::nullopt;
    }
    const auto inSize = static_cast<std::size_t>(cipherText->size());
    std::string plain(inSize + kBlockSize, '\0');
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    std::size_t written = 0;
    for (std::size_t pos = 0; pos < inSize; pos += kChunk) {
        const int len = static_cast<int>(std::min(kChunk, inSize - pos));
        int got = 0;
        if (EVP_DecryptUpdate(ctx.get(), out + written, &got,
                              bytesOf(cipherText->constData()) + pos, len) != 1) {
            return std::nullopt;
        }
        written += static_cast<std::size_t>(got);
    }
    int last = 0;
    // Fails when the PKCS#7 padding does not verify, e.g. under the wrong key.
    if (EVP_DecryptFinal_ex(ctx.get(), out + written, &last) != 1) {
        return std::nullopt;
    }
    written += static_cast<std::size_t>(last);
    plain.resize(written);
    return utf8::sanitize(plain);
}

} // namespace

Key deriveKey(std::string_view passphrase) {
    Key key{};
    unsigned int size = 0;
    if (EVP_Digest(passphrase.data(), passphrase.size(), key.data(), &size, EVP_sha256(),
                   nullptr) != 1 ||
        size != key.size()) {
        throw std::runtime_error("SHA-256 failed");
    }
    return key;
}

const Key& encKey() {
    // Derived once per run; a function-local static is initialised thread-safely.
    static const Key key = deriveKey(kStoragePassphrase);
    return key;
}

std::string encrypt(std::string_view text) {
    return encrypt(text, encKey());
}

std::string encrypt(std::string_view text, const Key& key) {
    std::array<unsigned char, kBlockSize> iv{};
    // A predictable IV would weaken every save: never fall back to a weaker generator.
    if (RAND_bytes(iv.data(), static_cast<int>(iv.size())) != 1) {
        throw std::runtime_error("secure random source unavailable");
    }

    const CipherCtx ctx = newContext();
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv.data()) != 1) {
        throw std::runtime_error("cannot initialise AES-256-CBC");
    }
    // PKCS#7 always adds 1..16 bytes.
    std::string cipherText((text.size() / kBlockSize + 1) * kBlockSize, '\0');
    auto* out = reinterpret_cast<unsigned char*>(cipherText.data());
    std::size_t written = 0;
    for (std::size_t pos = 0; pos < text.size(); pos += kChunk) {
        const int len = static_cast<int>(std::min(kChunk, text.size() - pos));
        int got = 0;
        if (EVP_EncryptUpdate(ctx.get(), out + written, &got, bytesOf(text.data()) + pos, len) !=
            1) {
            throw std::runtime_error("AES-256-CBC encryption failed");
        }
        written += static_cast<std::size_t>(got);
    }
    int last = 0;
    if (EVP_EncryptFinal_ex(ctx.get(), out + written, &last) != 1) {
        throw std::runtime_error("AES-256-CBC encryption failed");
    }
    written += static_cast<std::size_t>(last);
    cipherText.resize(written);

    std::string envelope(kPrefix);
    envelope += toBase64(iv.data(), iv.size());
    envelope += ':';
    envelope += toBase64(out, written);
    return envelope;
}

std::string decrypt(std::string_view text) {
    return decrypt(text, encKey());
}

std::string decrypt(std::string_view text, const Key& key) {
    if (auto opened = openEnvelope(text, key)) {
        return std::move(*opened);
    }
    return std::string(text);
}

bool looksLikeEnvelope(std::string_view text) {
    return text.starts_with(kPrefix);
}

} // namespace quillbox::envelope
