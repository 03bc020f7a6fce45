#pragma once
// ortavo-query's two output streams, shared by every slot's thread: a line goes out whole,
// and the first failure to write the standard output is kept for the run's end.

#include <cstdio>
#include <string>

namespace ortavo::query {

// Writes line and its line end, flushed; a failure on stdout is kept (OutputError).
void PrintLine(std::FILE* to, const std::string& line);

// "ortavo-query: " and line on stderr: every line there says whose it is.
void PrintError(const std::string& line);

// The first failure to write the standard output, as errno told it; 0 while all went out.
// A value that never reached the script is no success (a full disk, a closed pipe), and once
// the reader has gone no later query is worth asking.
int OutputError();

// Keeps error as the output's failure unless one is kept already.
void SetOutputError(int error);

}  // namespace ortavo::query
