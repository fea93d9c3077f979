#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace quillbox::interchange {

// New ids for the records of an import, in the form newId() gives them (random UUID version
// 4, lower case) and from the same secure source. newId() asks that source once per id, which
// costs more than reading the whole file for an import of 100 000 tasks; this asks for
// random bytes a few hundred ids at a time.
class IdBatch {
public:
    std::string next();

private:
    static constexpr std::size_t kIdBytes = 16;
    std::array<unsigned char, kIdBytes * 256> m_random{};
    std::size_t m_used = m_random.size();
};

} // namespace quillbox::interchange
