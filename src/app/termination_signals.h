#pragma once

namespace quillbox {

// A session logout or `kill` sends SIGTERM, SIGHUP or SIGINT. Instead of dying on the spot,
// the program leaves its event loop (every loop, a dialog's too) without closing the window,
// so no question is asked: main() then saves what is pending, and work that cannot be saved
// goes to a recovery file. Does nothing where there are no such signals, or before a
// QCoreApplication exists.
void exitEventLoopOnTerminationSignals();

} // namespace quillbox
