#pragma once
// The parts of ortavo-query's help that are the system's: how a port is named, what the
// listing's JSON tells of a port, and how the end signals end a run. String literals, for
// the help text to be one literal.

#define ORTAVO_QUERY_HELP_PORT_EXAMPLE "/dev/ttyUSB0"

#define ORTAVO_QUERY_HELP_PORTS_JSON                                                    \
    "                     ports: one object per port, also its kind (usb, uart,\n"      \
    "                     virtual), USB ids, serial, interface, bus path, driver and\n" \
    "                     type, the /dev/serial/by-id and by-path links; nothing opened\n"

#define ORTAVO_QUERY_HELP_ENDS                                                             \
    "  128+N  ended by signal N, with every port closed, the summary so far printed and\n" \
    "         the reports of what was done written:\n"                                     \
    "         129 SIGHUP (the terminal went away), 130 Ctrl+C (SIGINT), 131 Ctrl+\\\n"     \
    "         (SIGQUIT), 143 SIGTERM; so for every signal that would kill the tool but\n"  \
    "         those of a crash (SIGSEGV, SIGABRT, ...) and SIGPIPE (exit status 5)\n"
