#pragma once

#include <optional>
#include <string_view>

namespace quillbox {

enum class ThemeMode { System, Light, Dark };

// "system", "light", "dark".
std::string_view themeModeName(ThemeMode mode);
// Exact match of one of the three names, otherwise none.
std::optional<ThemeMode> parseThemeMode(std::string_view name);
// Light from dark, dark from anything else.
ThemeMode toggledThemeMode(ThemeMode mode);

} // namespace quillbox
