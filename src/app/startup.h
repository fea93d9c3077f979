#pragma once

#include "core/storage/config_service.h"

#include <QString>
#include <QStringList>

namespace quillbox {

// Whether a command-line argument names a database to open: its lower-case form ends in
// ".qbxdb" and a file exists at the path exactly as given.
bool isDatabaseArgument(const QString& argument);

// Whether two paths name one file (through links and relative parts).
bool isSameFile(const QString& a, const QString& b);

// The database to open. Only the first argument (program name excluded) is looked at; when
// it qualifies it is remembered unchanged (not made absolute) and used, otherwise the
// remembered or default database is. Throws when the configuration can't be written or the
// known folders can't be had.
QString chooseDatabasePath(const QStringList& arguments, const ConfigService& config);

// What the window's first frame does not need, done on the event loop's turn after it: the
// window icon (set a moment later still, after the workspace's first rows: its loading looks
// through the image-format plugins). Qt's own texts (a text
// field's context menu, the file dialogs) stay in English (United States), as numbers and
// dates do: no translation of them is loaded. The program's own texts are Portuguese as
// written.
void completeStartAfterFirstFrame();

// What starts before the QApplication exists, on threads of its own: the font
// configuration, which the window's first text needs.
void startBeforeApplication();

// Everything the program does once its QApplication exists: names and locale, the window,
// the choice of database and its theme, the application root and the event loop. Returns
// the exit status (1 when no database could be chosen).
int runApplication();

} // namespace quillbox
