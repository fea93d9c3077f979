/*
 * Cuts version 4 UUIDs, as text, out of a buffer of random bytes that is refilled once used up.
 */
#include "core/interchange/id_batch.h"

#include <openssl/rand.h>

#include <stdexcept>

namespace quillbox::interchange {

std::string IdBatch::next() {
    // The index starts at the end, so the first call fills the buffer: 4096 bytes, enough for 256
    // ids.
    if (m_used == m_random.size()) {
        // As newId(): never fall back to a weaker generator.
        if (RAND_bytes(m_random.data(), static_cast<int>(m_random.size())) != 1) {
            throw std::runtime_error("secure random source unavailable");
        }
        // Reached only on success; after a failure the next call asks for new bytes again.
        m_used = 0;
    }
    unsigned char* bytes = m_random.data() + m_used;
    m_used += kIdBytes;
    // Version and variant bits: 0xB7 becomes 0x47 here, and 0xE5 in byte 8 becomes 0xA5.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);

    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < kIdBytes; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text.push_back('-');
        }
        text.push_back(kHex[bytes[i] >> 4]);
        text.push_back(kHex[bytes[i] & 0x0F]);
    }
    return text;
}

} // namespace quillbox::interchange
