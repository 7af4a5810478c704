// The program's entry: start-up, then the main event loop.
#pragma once

int runProgram(int argc, char** argv);
// Before the application starts: Qt's X11 backing store sends its pixels
// inside its requests, not through shared memory (QT_XCB_NO_MITSHM=1), unless
// the player set that variable or TYPING_GAME_MITSHM, which leaves Qt's own way.
void sendStorePixelsInRequests();
