#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillbox::envelope {

using Key = std::array<unsigned char, 32>;

inline constexpr std::string_view kTag = "QBXDB1";

// SHA-256 of the phrase's UTF-8 bytes.
Key deriveKey(std::string_view passphrase);

// The installation's key, derived from the built-in storage pass phrase on first use
// (thread-safe; storage runs on worker threads).
const Key& encKey();

// "QBXDB1:" + Base64(IV) + ":" + Base64(AES-256-CBC/PKCS#7 ciphertext), fresh random IV.
std::string encrypt(std::string_view text);
std::string encrypt(std::string_view text, const Key& key);

// Opens an envelope; any other text, and any envelope that fails to open, comes back
// unchanged. Malformed UTF-8 in the plaintext becomes U+FFFD.
std::string decrypt(std::string_view text);
std::string decrypt(std::string_view text, const Key& key);
// decrypt() with the ciphertext decoded and decrypted in `slices` pieces on as many threads
// (1: in one piece on this thread; at most 64); decrypt() picks the count by the text's size. Any
// count gives the same result.
std::string decryptInSlices(std::string_view text, const Key& key, std::size_t slices);

// The end of an envelope's plaintext, opened from only the text's first bytes (`head`, at
// least up to the second ":") and its last ones (`end`; `textSize` is the whole text's size):
// CBC lets a block be decrypted from the block before it. What comes back starts at a block
// boundary, so possibly inside a UTF-8 sequence, and is not checked for UTF-8. None when the
// head is no envelope or the end does not open. For a first look at a large file's last
// members before the whole of it is read.
std::optional<std::string> decryptEnd(std::string_view head, std::string_view end,
                                      std::size_t textSize);
std::optional<std::string> decryptEnd(std::string_view head, std::string_view end,
                                      std::size_t textSize, const Key& key);

// True when the text begins with "QBXDB1:", i.e. decrypt() tries to open it as an envelope
// rather than handing it on as plain JSON. Whether it then opens is not checked; callers use
// this to tell "plain JSON" from "envelope that failed" when decrypt() gave the text back.
bool looksLikeEnvelope(std::string_view text);

} // namespace quillbox::envelope
