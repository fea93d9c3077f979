#pragma once

namespace quillbox {

// Installs Qt's own Brazilian Portuguese texts (context menus, file dialogs, standard
// buttons) to match the program's interface. Returns false, changing nothing, when the
// system has no such translation (Debian's qt6-translations-l10n is missing).
bool installQtTranslations();

} // namespace quillbox
