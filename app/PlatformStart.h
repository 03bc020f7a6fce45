#pragma once
// Qt's start on the window system, kept to what an operator needs to read. When no display
// can be opened, Qt prints several lines and aborts; the program says so in one line instead
// and exits with status 1. Qt's warning that the session has no runtime folder is dropped:
// the program never uses that folder.

namespace ortavo {

class TPlatformStart {
public:
    // Before the application object is made; programName starts the line on a failure.
    static void Begin(const char* programName);
    // Once it is made: the messages held back meanwhile go out as they would have.
    static void End();
};

}  // namespace ortavo
