#include "core/storage/envelope.h"

#include "core/records/utf8.h"
#include "core/storage/storage_passphrase.h"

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
// Bytes left allocated past a decrypted text, for a parser that reads ahead (simdjson
// needs 64).
constexpr std::size_t kReadAhead = 64;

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

// Base64 of `size` bytes appended to `out` (OpenSSL's encoder: standard alphabet, "="
// padding, no line breaks).
void appendBase64(std::string& out, const unsigned char* data, std::size_t size) {
    const std::size_t at = out.size();
    out.resize(at + (size + 2) / 3 * 4 + 1); // the encoder also writes a terminating NUL
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + at), data,
                                        static_cast<int>(size));
    out.resize(at + static_cast<std::size_t>(written));
}

// Value of a Base64 character, or -1 outside the standard alphabet.
constexpr std::array<signed char, 256> kBase64Values = [] {
    std::array<signed char, 256> values{};
    values.fill(-1);
    constexpr std::string_view kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
        values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
    }
    return values;
}();

// Whether the text is the one canonical RFC 4648 spelling of some byte string: a multiple
// of 4 characters of the standard alphabet, at most two "=" and only at the very end, and
// no bits set that the padding leaves over. Anything else (whitespace, a misplaced "=", a
// missing one) is refused.
bool isCanonicalBase64(std::string_view text) {
    if (text.size() % 4 != 0) {
        return false;
    }
    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') {
        ++padding;
    }
    const std::size_t data = text.size() - padding;
    unsigned char invalid = 0;
    for (std::size_t i = 0; i < data; ++i) {
        invalid |= static_cast<unsigned char>(kBase64Values[static_cast<unsigned char>(text[i])]);
    }
    if (invalid & 0x80) {
        return false;
    }
    if (padding > 0) {
        // The last data character carries 4 (one "=") or 2 (two) bits past the final byte.
        const int last = kBase64Values[static_cast<unsigned char>(text[data - 1])];
        const int unusedBits = padding == 1 ? 0x03 : 0x0F;
        if ((last & unusedBits) != 0) {
            return false;
        }
    }
    return true;
}

// Strict decoding: only canonical text (see isCanonicalBase64) is decoded, by OpenSSL.
// `extra` more bytes are reserved past the result for whoever fills the buffer next.
std::optional<std::string> fromBase64Strict(std::string_view text, std::size_t extra = 0) {
    if (!isCanonicalBase64(text)) {
        return std::nullopt;
    }
    std::string decoded;
    decoded.reserve(text.size() / 4 * 3 + extra + 1);
    decoded.resize(text.size() / 4 * 3 + 1);
    std::size_t size = 0;
    for (std::size_t pos = 0; pos < text.size(); pos += kChunk) {
        const std::size_t length = std::min(kChunk, text.size() - pos);
        const int got = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data() + size),
                                        reinterpret_cast<const unsigned char*>(text.data() + pos),
                                        static_cast<int>(length));
        if (got < 0) {
            return std::nullopt;
        }
        size += static_cast<std::size_t>(got);
    }
    // OpenSSL counts the bytes that "=" stands for; they are not data.
    size -= static_cast<std::size_t>(
        std::count(text.end() - std::min<std::size_t>(2, text.size()), text.end(), '='));
    decoded.resize(size);
    return decoded;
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
    auto cipherText = fromBase64Strict(rest.substr(colon + 1), kBlockSize + kReadAhead);
    if (!iv || !cipherText || iv->size() != kBlockSize || cipherText->empty() ||
        cipherText->size() % kBlockSize != 0) {
        return std::nullopt;
    }

    const CipherCtx ctx = newContext();
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(),
                           bytesOf(iv->data())) != 1) {
        return std::nullopt;
    }
    const auto inSize = cipherText->size();
    // Decrypted in place: CBC decryption reads each block before it writes it. The room left
    // past the text lets a JSON parser that reads ahead in blocks use it without a copy.
    std::string separate;
    if (inSize > kChunk) {
        separate.resize(inSize + kBlockSize); // updates in slices would overlap in place
    }
    std::string& plain = inSize > kChunk ? separate : *cipherText;
    plain.resize(inSize + kBlockSize);
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    std::size_t written = 0;
    for (std::size_t pos = 0; pos < inSize; pos += kChunk) {
        const int len = static_cast<int>(std::min(kChunk, inSize - pos));
        int got = 0;
        if (EVP_DecryptUpdate(ctx.get(), out + written, &got, bytesOf(cipherText->data()) + pos,
                              len) != 1) {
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
    if (!utf8::isValid(plain)) {
        plain = utf8::sanitize(plain);
    }
    return std::move(plain);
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
    std::string envelope(kPrefix);
    appendBase64(envelope, iv.data(), iv.size());
    envelope += ':';
    // PKCS#7 always adds 1..16 bytes.
    const std::size_t cipherSize = (text.size() / kBlockSize + 1) * kBlockSize;
    envelope.reserve(envelope.size() + (cipherSize + 2) / 3 * 4 + 1);
    // Encrypted a slice at a time, each slice encoded as it comes: no buffer holds the whole
    // ciphertext. A slice is a whole number of blocks and of 3-byte Base64 groups, so the
    // pieces join into one Base64 text; only the last one is padded.
    constexpr std::size_t kSlice = 3 * kBlockSize * 1024;
    std::array<unsigned char, kSlice + 2 * kBlockSize> slice{};
    for (std::size_t pos = 0;; pos += kSlice) {
        const std::size_t length = std::min(kSlice, text.size() - std::min(pos, text.size()));
        int got = 0;
        if (length > 0 &&
            EVP_EncryptUpdate(ctx.get(), slice.data(), &got, bytesOf(text.data()) + pos,
                              static_cast<int>(length)) != 1) {
            throw std::runtime_error("AES-256-CBC encryption failed");
        }
        if (length < kSlice) {
            int last = 0;
            if (EVP_EncryptFinal_ex(ctx.get(), slice.data() + got, &last) != 1) {
                throw std::runtime_error("AES-256-CBC encryption failed");
            }
            appendBase64(envelope, slice.data(), static_cast<std::size_t>(got + last));
            break;
        }
        appendBase64(envelope, slice.data(), static_cast<std::size_t>(got));
    }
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

std::optional<std::string> decryptEnd(std::string_view head, std::string_view end,
                                      std::size_t textSize) {
    return decryptEnd(head, end, textSize, encKey());
}

std::optional<std::string> decryptEnd(std::string_view head, std::string_view end,
                                      std::size_t textSize, const Key& key) {
    if (!head.starts_with(kPrefix) || end.size() > textSize) {
        return std::nullopt;
    }
    const std::size_t colon = head.find(':', kPrefix.size());
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    // Where the Base64 of the ciphertext starts in the whole text, and how long it is.
    const std::size_t cipherStart = colon + 1;
    if (cipherStart > textSize || (textSize - cipherStart) % 4 != 0) {
        return std::nullopt;
    }
    const std::size_t endStart = textSize - end.size();
    // The end's first whole group of four characters, counted from the ciphertext's start.
    const std::size_t skip =
        endStart <= cipherStart ? cipherStart - endStart : (4 - (endStart - cipherStart) % 4) % 4;
    const std::size_t groupsStart = endStart + skip - cipherStart;
    if (skip > end.size()) {
        return std::nullopt;
    }
    const auto decoded = fromBase64Strict(end.substr(skip));
    if (!decoded || decoded->empty()) {
        return std::nullopt;
    }
    // Byte offset of the decoded part in the ciphertext; decryption starts at the first block
    // boundary that has its previous block decoded too (or at the start, with the IV).
    const std::size_t first = groupsStart / 4 * 3;
    std::string iv;
    std::size_t from = 0;
    if (first == 0) {
        const std::string_view ivText = head.substr(kPrefix.size(), colon - kPrefix.size());
        auto ivBytes = fromBase64Strict(ivText);
        if (!ivBytes || ivBytes->size() != kBlockSize) {
            return std::nullopt;
        }
        iv = std::move(*ivBytes);
    } else {
        const std::size_t block = (first + kBlockSize - 1) / kBlockSize * kBlockSize + kBlockSize;
        if (block - first >= decoded->size()) {
            return std::nullopt;
        }
        from = block - first;
        iv = decoded->substr(from - kBlockSize, kBlockSize);
    }
    const std::size_t inSize = decoded->size() - from;
    if (inSize == 0 || inSize % kBlockSize != 0) {
        return std::nullopt;
    }
    const CipherCtx ctx = newContext();
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(), bytesOf(iv.data())) !=
        1) {
        return std::nullopt;
    }
    std::string plain(inSize + kBlockSize, '\0');
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    int got = 0;
    int last = 0;
    if (EVP_DecryptUpdate(ctx.get(), out, &got, bytesOf(decoded->data()) + from,
                          static_cast<int>(inSize)) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), out + got, &last) != 1) {
        return std::nullopt;
    }
    plain.resize(static_cast<std::size_t>(got + last));
    return plain;
}

bool looksLikeEnvelope(std::string_view text) {
    return text.starts_with(kPrefix);
}

} // namespace quillbox::envelope
