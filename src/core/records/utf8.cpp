#include "core/records/utf8.h"

#include <simdjson.h>

#include <cstddef>

namespace quillbox::utf8 {

namespace {

struct Step {
    std::size_t length; // bytes consumed
    bool valid;         // false: those bytes form one malformed sequence
};

// Decodes the sequence starting at `pos`. A malformed sequence consumes its maximal
// subpart (the lead byte plus the continuation bytes that were still acceptable), so
// the byte that broke it starts the next step; that is how WHATWG decoders count
// replacement characters.
Step step(std::string_view bytes, std::size_t pos) {
    const auto b0 = static_cast<unsigned char>(bytes[pos]);
    if (b0 < 0x80) {
        return {1, true};
    }
    std::size_t need = 0;
    unsigned char lo = 0x80; // allowed range of the second byte
    unsigned char hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        if (b0 == 0xE0) {
            lo = 0xA0; // overlong below U+0800
        } else if (b0 == 0xED) {
            hi = 0x9F; // surrogates D800..DFFF
        }
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        if (b0 == 0xF0) {
            lo = 0x90; // overlong below U+10000
        } else if (b0 == 0xF4) {
            hi = 0x8F; // past U+10FFFF
        }
    } else {
        return {1, false}; // stray continuation, C0/C1 overlong lead or F5..FF
    }
    std::size_t len = 1;
    for (std::size_t k = 0; k < need; ++k, lo = 0x80, hi = 0xBF) {
        if (pos + len >= bytes.size()) {
            return {len, false};
        }
        const auto b = static_cast<unsigned char>(bytes[pos + len]);
        if (b < lo || b > hi) {
            return {len, false};
        }
        ++len;
    }
    return {len, true};
}

} // namespace

bool isValid(std::string_view bytes) {
    // The same rules (no overlongs, no surrogates, nothing past U+10FFFF), checked many bytes
    // at a time: whole workspace files go through here.
    return simdjson::validate_utf8(bytes.data(), bytes.size());
}

std::string sanitize(std::string_view bytes) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) {
        const Step s = step(bytes, pos);
        if (s.valid) {
            out.append(bytes.substr(pos, s.length));
        } else {
            out.append(kReplacement);
        }
        pos += s.length;
    }
    return out;
}

} // namespace quillbox::utf8
