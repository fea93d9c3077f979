#include "core/records/theme_mode.h"

namespace quillbox {

std::string_view themeModeName(ThemeMode mode) {
    switch (mode) {
    case ThemeMode::System:
        return "system";
    case ThemeMode::Light:
        return "light";
    case ThemeMode::Dark:
        return "dark";
    }
    return "dark"; // unreachable for valid enumerators; keeps -Wreturn-type quiet
}

std::optional<ThemeMode> parseThemeMode(std::string_view name) {
    // Stored names are compared exactly: "Light" is not a theme mode.
    for (const ThemeMode mode : {ThemeMode::System, ThemeMode::Light, ThemeMode::Dark}) {
        if (name == themeModeName(mode)) {
            return mode;
        }
    }
    return std::nullopt;
}

ThemeMode toggledThemeMode(ThemeMode mode) {
    return mode == ThemeMode::Dark ? ThemeMode::Light : ThemeMode::Dark;
}

} // namespace quillbox
