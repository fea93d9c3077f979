#pragma once

class QAbstractScrollArea;

namespace quillbox {

// Gives the area's scroll bars the screen's look: thin, no arrow buttons, a rounded handle
// in the theme's text colour, and follows theme changes. Qt's stock bars look out of place
// on the dark theme and are faint on the light one.
void applyThinScrollBars(QAbstractScrollArea* area);

} // namespace quillbox
