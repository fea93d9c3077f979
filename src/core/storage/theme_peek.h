#pragma once

#include "core/records/theme_mode.h"

#include <QString>

#include <optional>
#include <string_view>

namespace quillbox {

// A first look at the theme mode a workspace file stores, taken from the file's last bytes
// only, so that start-up can show the window in it at once while the whole file is read on
// the file's thread. The mode is none when those bytes do not settle it (the member stands
// further up or is missing, is written with escapes, or the end does not open); the full
// read decides then, and it is always the full read that has the last word.
struct ThemePeek {
    std::optional<ThemeMode> mode;
    bool wholeFile = false; // the file was small enough to be looked at whole
};
ThemePeek peekThemeMode(const QString& path);

// The root object's "themeMode" as the end of a compact JSON document shows it. `text` may
// start anywhere in the document, inside a string or a UTF-8 sequence included: a member is
// taken only when everything after it closes exactly one object, the root, at the very end.
// A string that is none of the three names gives dark, as a full read does.
std::optional<ThemeMode> themeModeAtEnd(std::string_view text);

} // namespace quillbox
