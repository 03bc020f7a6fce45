#pragma once
// The parts of ortavo-query's help that are the system's: how a port is named, what the
// listing's JSON tells of a port, and how the console's events end a run. String literals,
// for the help text to be one literal.

#define ORTAVO_QUERY_HELP_PORT_EXAMPLE "COM3"

#define ORTAVO_QUERY_HELP_PORTS_JSON                                                     \
    "                     ports: one object per port, also what Windows tells of its\n"  \
    "                     device: its kind (usb, bluetooth, uart, virtual), USB ids,\n"  \
    "                     serial, interface, friendly name, hardware and instance id,\n" \
    "                     location, driver; nothing opened\n"

#define ORTAVO_QUERY_HELP_ENDS                                                              \
    "  130 Ctrl+C, 131 Ctrl+Break, 143 the console window closed, the user logged off or\n" \
    "      Windows shut down: with every port closed, the summary so far printed and the\n" \
    "      reports of what was done written\n"
