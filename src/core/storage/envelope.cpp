#include "core/storage/envelope.h"

#include "core/records/side_by_side.h"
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
#include <vector>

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

// Most slices a text is opened in, whatever is asked.
constexpr std::size_t kMaxSlices = 64;

// Where slice `i` of `count` starts in `size` units cut at multiples of `step`; the last ends
// at `size`.
std::size_t sliceStart(std::size_t i, std::size_t count, std::size_t size, std::size_t step) {
    return i >= count ? size : size / step * i / count * step;
}

// How many slices a text of `size` bytes is opened in: one below a few megabytes, where
// threads would cost more than they save.
std::size_t slicesFor(std::size_t size) {
    constexpr std::size_t kSliceFrom = std::size_t{4} << 20;
    return std::min(threadsFor(size, kSliceFrom),
                    std::max<std::size_t>(1, size / (kSliceFrom / 2)));
}

// The number of "=" ending a Base64 text when it may be the one canonical RFC 4648 spelling of
// some byte string: a multiple of 4 characters, at most two "=" and only at the very end, and
// no bits set that the padding leaves over. None otherwise. The other characters are checked
// by isBase64Alphabet.
std::optional<std::size_t> canonicalPadding(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') {
        ++padding;
    }
    if (padding > 0) {
        // The last data character carries 4 (one "=") or 2 (two) bits past the final byte.
        const int last = kBase64Values[static_cast<unsigned char>(text[text.size() - padding - 1])];
        const int unusedBits = padding == 1 ? 0x03 : 0x0F;
        if (last < 0 || (last & unusedBits) != 0) {
            return std::nullopt;
        }
    }
    return padding;
}

// Whether every character is of the standard alphabet (whitespace, "=" and the URL-safe
// characters are not).
bool isBase64Alphabet(std::string_view text) {
    unsigned char invalid = 0;
    for (const char c : text) {
        invalid |= static_cast<unsigned char>(kBase64Values[static_cast<unsigned char>(c)]);
    }
    return (invalid & 0x80) == 0;
}

// Strict decoding: only canonical text (see canonicalPadding) is decoded, by OpenSSL, in
// `slices` pieces on as many threads. `extra` more bytes are reserved past the result for
// whoever fills the buffer next.
std::optional<std::string> fromBase64Strict(std::string_view text, std::size_t extra = 0,
                                            std::size_t slices = 1) {
    const std::optional<std::size_t> padding = canonicalPadding(text);
    if (!padding) {
        return std::nullopt;
    }
    std::string decoded;
    decoded.reserve(text.size() / 4 * 3 + extra + 1);
    decoded.resize(text.size() / 4 * 3 + 1);
    // Slices of whole groups of four characters decode independently, each into its place.
    slices = std::max<std::size_t>(1, std::min(slices, text.size() / 4));
    std::vector<char> failed(slices, 0);
    sideBySide(slices, slices, [&](std::size_t i) {
        const std::size_t from = sliceStart(i, slices, text.size(), 4);
        const std::size_t to = sliceStart(i + 1, slices, text.size(), 4);
        const std::size_t dataEnd = i + 1 == slices ? to - *padding : to;
        if (!isBase64Alphabet(text.substr(from, dataEnd - from))) {
            failed[i] = 1;
            return;
        }
        for (std::size_t pos = from; pos < to; pos += kChunk) {
            const std::size_t length = std::min(kChunk, to - pos);
            if (EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data() + pos / 4 * 3),
                                reinterpret_cast<const unsigned char*>(text.data() + pos),
                                static_cast<int>(length)) < 0) {
                failed[i] = 1;
                return;
            }
        }
    });
    if (std::find(failed.begin(), failed.end(), 1) != failed.end()) {
        return std::nullopt;
    }
    // The bytes that "=" stands for are not data.
    decoded.resize(text.size() / 4 * 3 - *padding);
    return decoded;
}

// Decrypts `in` (whole blocks) into `out`, which is `in` itself or does not overlap it, in
// `slices` pieces on as many threads: a block needs only the ciphertext block before it,
// taken aside before any is overwritten. Only the last piece holds the padding, and only it
// verifies it. The plaintext's size, or none when it does not open.
std::optional<std::size_t> decryptBlocks(const Key& key, const unsigned char* iv,
                                         const unsigned char* in, std::size_t inSize,
                                         unsigned char* out, std::size_t slices) {
    const std::size_t blocks = inSize / kBlockSize;
    // Each piece passes to OpenSSL in one call, so none is longer than an int can say.
    slices = std::max<std::size_t>(1, std::min(slices, blocks));
    while (inSize / slices > kChunk) {
        ++slices;
    }
    std::vector<std::array<unsigned char, kBlockSize>> ivs(slices);
    for (std::size_t i = 0; i < slices; ++i) {
        const std::size_t from = sliceStart(i, slices, inSize, kBlockSize);
        std::copy_n(i == 0 ? iv : in + from - kBlockSize, kBlockSize, ivs[i].begin());
    }
    std::vector<char> failed(slices, 0);
    std::size_t lastWritten = 0;
    sideBySide(slices, slices, [&](std::size_t i) {
        const std::size_t from = sliceStart(i, slices, inSize, kBlockSize);
        const std::size_t to = sliceStart(i + 1, slices, inSize, kBlockSize);
        const bool last = i + 1 == slices;
        const CipherCtx ctx = newContext();
        int got = 0;
        int tail = 0;
        if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(), ivs[i].data()) !=
                1 ||
            (!last && EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1) ||
            EVP_DecryptUpdate(ctx.get(), out + from, &got, in + from,
                              static_cast<int>(to - from)) != 1 ||
            // Fails when the PKCS#7 padding does not verify, e.g. under the wrong key.
            EVP_DecryptFinal_ex(ctx.get(), out + from + got, &tail) != 1) {
            failed[i] = 1;
            return;
        }
        if (last) {
            lastWritten = from + static_cast<std::size_t>(got + tail);
        }
    });
    if (std::find(failed.begin(), failed.end(), 1) != failed.end()) {
        return std::nullopt;
    }
    return lastWritten;
}

std::optional<std::string> openEnvelope(std::string_view text, const Key& key, std::size_t slices) {
    if (!text.starts_with(kPrefix)) {
        return std::nullopt;
    }
    const std::string_view rest = text.substr(kPrefix.size());
    const std::size_t colon = rest.find(':');
    if (colon == std::string_view::npos || rest.find(':', colon + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    const auto iv = fromBase64Strict(rest.substr(0, colon));
    auto cipherText = fromBase64Strict(rest.substr(colon + 1), kBlockSize + kReadAhead, slices);
    if (!iv || !cipherText || iv->size() != kBlockSize || cipherText->empty() ||
        cipherText->size() % kBlockSize != 0) {
        return std::nullopt;
    }
    // Decrypted in place: CBC decryption reads each block before it writes it. The room left
    // past the text lets a JSON parser that reads ahead in blocks use it without a copy.
    const std::size_t inSize = cipherText->size();
    cipherText->resize(inSize + kBlockSize);
    auto* bytes = reinterpret_cast<unsigned char*>(cipherText->data());
    const std::optional<std::size_t> written =
        decryptBlocks(key, bytesOf(iv->data()), bytes, inSize, bytes, slices);
    if (!written) {
        return std::nullopt;
    }
    std::string& plain = *cipherText;
    plain.resize(*written);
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
    return decryptInSlices(text, key, slicesFor(text.size()));
}

std::string decryptInSlices(std::string_view text, const Key& key, std::size_t slices) {
    if (auto opened = openEnvelope(text, key, std::clamp<std::size_t>(slices, 1, kMaxSlices))) {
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
