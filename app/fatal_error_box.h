// Shows the fatal error report in a message box, and routes Qt's own fatal
// messages (no display, say) into the report.
#pragma once

// Call before the QApplication is created.
void routeFatalErrorsToReport();
// Call once the QApplication exists; until then a fatal message from Qt is
// reported as a display that could not be opened.
void noteDisplayOpened();
