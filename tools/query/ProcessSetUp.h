#pragma once
// What ortavo-query sets up in its process before it reads its command line.

namespace ortavo::query {

// Linux: the standard descriptors 0-2 are open (a port or a wake-up descriptor there would
// get the output's lines), and SIGPIPE is ignored, so that a reader that has gone
// (`| head -1`) is an output failure like any other, told and answered with the port closed,
// rather than an end by the signal.
// Windows: the console shows the UTF-8 that the tool writes (a device's names, the system's
// words in the user's language) for as long as it runs; the console's own code page is
// given back at the exit, since the console is the shell's too.
void SetUpQueryProcess();

}  // namespace ortavo::query
