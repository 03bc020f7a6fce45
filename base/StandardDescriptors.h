#pragma once
// A program started with its standard input, output or error closed (`prog >&-`, a daemon's
// child) would hand the free number to the first file it opens: the serial port on
// descriptor 2 gets every error line, an eventfd on descriptor 1 every value. So each
// program's main calls this first, before it opens anything.

namespace ortavo {

// Opens /dev/null on each of descriptors 0 to 2 that is closed, in the direction that the
// descriptor is not used in: a closed input is opened for writing and a closed output for
// reading, so that reading the input or writing the output still fails (EBADF) as it did
// while the descriptor was closed, and a value that cannot go out is still told as a failed
// write, never taken for written. Descriptors that are open are left as they are. When
// /dev/null cannot be opened, prints one line headed by program and exits with
// failureStatus. Does nothing on Windows, whose handles are not numbered from 0.
void FillClosedStandardDescriptors(const char* program, int failureStatus);

}  // namespace ortavo
