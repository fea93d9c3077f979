#include "core/storage/theme_peek.h"

#include "core/storage/envelope.h"
#include "core/storage/regular_file.h"

#include <QFile>

#include <string>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quillbox {

namespace {

// Saves append the theme mode after the projects and the notes, so in a file this program
// wrote it stands within the last few hundred bytes unless the notes after it are long.
constexpr qint64 kEndBytes = qint64(512) << 10;
constexpr qint64 kHeadBytes = 128;

constexpr std::string_view kMember = R"("themeMode":")";

bool isJsonSpace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// Whether `rest`, which starts just after a member's value outside any string, closes the
// object holding the member at its very end and nothing else before it.
bool closesRootAtEnd(std::string_view rest) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const char c = rest[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (--depth < 0) {
                if (c != '}') {
                    return false;
                }
                for (std::size_t j = i + 1; j < rest.size(); ++j) {
                    if (!isJsonSpace(rest[j])) {
                        return false;
                    }
                }
                return true;
            }
        }
    }
    return false;
}

struct FileEnds {
    std::string head;
    std::string end;
    std::size_t size = 0;
};

// The first and the last bytes of a regular file (all of it when small); none for anything
// else, which the full read then explains.
std::optional<FileEnds> readEnds(const QString& path) {
    FileEnds ends;
#if defined(Q_OS_UNIX)
    // O_NONBLOCK: a FIFO put in the file's place is not waited on; it is refused below.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat info {};
    const auto readAt = [fd](std::string& into, qint64 at, qint64 count) {
        into.resize(static_cast<std::size_t>(count));
        qint64 done = 0;
        while (done < count) {
            const ssize_t n =
                ::pread(fd, into.data() + done, static_cast<std::size_t>(count - done),
                        static_cast<off_t>(at + done));
            if (n <= 0) {
                return false;
            }
            done += n;
        }
        return true;
    };
    const bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                    info.st_size <= kMaxWorkspaceBytes &&
                    readAt(ends.head, 0, std::min<qint64>(kHeadBytes, info.st_size)) &&
                    readAt(ends.end, std::max<qint64>(0, info.st_size - kEndBytes),
                           std::min<qint64>(kEndBytes, info.st_size));
    ::close(fd);
    if (!ok) {
        return std::nullopt;
    }
    ends.size = static_cast<std::size_t>(info.st_size);
#else
    QFile file(path);
    if (isNonRegularFile(path) || !file.open(QIODevice::ReadOnly) ||
        file.size() > kMaxWorkspaceBytes) {
        return std::nullopt;
    }
    ends.size = static_cast<std::size_t>(file.size());
    ends.head = file.read(kHeadBytes).toStdString();
    file.seek(std::max<qint64>(0, file.size() - kEndBytes));
    ends.end = file.read(kEndBytes).toStdString();
#endif
    return ends;
}

} // namespace

std::optional<ThemeMode> themeModeAtEnd(std::string_view text) {
    for (std::size_t at = text.rfind(kMember); at != std::string_view::npos;
         at = at == 0 ? std::string_view::npos : text.rfind(kMember, at - 1)) {
        // Inside a string every quotation mark is escaped, so this is a real name and value.
        const std::size_t valueStart = at + kMember.size();
        const std::size_t valueEnd = text.find_first_of("\"\\", valueStart);
        if (valueEnd == std::string_view::npos || text[valueEnd] != '"') {
            return std::nullopt; // an escaped value: only the full read can compare it
        }
        if (closesRootAtEnd(text.substr(valueEnd + 1))) {
            return parseThemeMode(text.substr(valueStart, valueEnd - valueStart))
                .value_or(ThemeMode::Dark);
        }
    }
    return std::nullopt;
}

ThemePeek peekThemeMode(const QString& path) {
    const std::optional<FileEnds> ends = readEnds(path);
    if (!ends || ends->size == 0) {
        return {};
    }
    ThemePeek peek;
    peek.wholeFile = ends->end.size() == ends->size;
    if (!envelope::looksLikeEnvelope(ends->head)) {
        peek.mode = themeModeAtEnd(ends->end);
    } else if (const auto plain = envelope::decryptEnd(ends->head, ends->end, ends->size)) {
        peek.mode = themeModeAtEnd(*plain);
    }
    return peek;
}

} // namespace quillbox
