#pragma once

#include <QFont>
#include <QStringList>

namespace quillbox {

// Font work that the first frames would otherwise do on the UI thread, started on other
// threads ahead of them. Each step only fills caches that every thread shares (fontconfig's
// configuration, Qt's font database, the fallback families a font takes for a script), so
// the UI thread finds them filled, or waits for the step under way; nothing is done twice.
// Every step ends before the application goes: its destructor waits for them.
namespace font_warm_up {

// Before the QApplication exists: fontconfig reads its configuration and font caches.
void startConfiguration();

// Once the QApplication exists: Qt's font database lists the fonts.
void startDatabase();

// Lays `texts` out in `font`, plain and bold, so that the fallback fonts their characters
// need are chosen before they are first painted.
void startLayouts(const QFont& font, const QStringList& texts);

} // namespace font_warm_up

} // namespace quillbox
