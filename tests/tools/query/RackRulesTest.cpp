// A rack's rules without a port: the command line's rack options, the rack file's slots with
// their settings, the lines that name a slot, and which slots name one device.

#include "tools/query/QueryOptions.h"
#include "tools/query/RackFile.h"
#include "tools/query/SlotDevice.h"
#include "tools/query/SlotReport.h"
#include "tests/support/TempFolder.h"
#include "config/ValueTexts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace ortavo::query {
namespace {

// Follows a rack from the command line to the report: arguments become options, a rack file
// becomes a list of TSlot with a name and port settings, the slots are checked for sharing a
// device, and a TSlotQuery becomes a line of text or JSON. Bad input at the first three stages
// ends in EUsage, whose text the tests compare whole or in part. Files and links live in temporary
// folders, and no serial port is opened.
TQueryOptions Parse(std::vector<std::string> args) {
    return ParseQueryCommandLine(args);
}

TEST(RackCommandLine, BothQueriesInTheirOrderAndEveryPort) {
    const TQueryOptions o = Parse({"firmware", "--port", "a", "battery", "--port=b", "--wait",
                                   "2.5", "--settle", "40", "--junit", "j.xml", "--csv", "l.csv"});
    // Firmware was typed first, but the list is in a fixed order with the battery first. Command
    // is the first entry of that list, not the first word typed.
    EXPECT_EQ(o.Commands, (std::vector{TQueryCommand::Battery, TQueryCommand::Firmware}));
    EXPECT_EQ(o.Command, TQueryCommand::Battery);
    // Ports, unlike commands, keep the order in which they were given, whichever spelling the
    // option had.
    EXPECT_EQ(o.Ports, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(o.WaitSeconds, 2.5);
    EXPECT_EQ(o.SettleMs, 40);
    EXPECT_EQ(o.JUnitPath, "j.xml");
    EXPECT_EQ(o.CsvPath, "l.csv");
    // --wait without --settle takes the default settling time, so a caller need not handle a
    // missing value.
    EXPECT_EQ(Parse({"battery", "--wait", "1"}).SettleMs, kDefaultSettleMs);
    // The battery's options are allowed once the battery is among the queries.
    EXPECT_EQ(Parse({"firmware", "battery", "--min-volts", "3"}).MinVolts, 3.0);
}

TEST(RackCommandLine, Refusals) {
    // The ports command stands alone in either order, and the message names the command that came
    // second. --settle is refused without --wait even when its number is good, so the case for
    // 60001 gives --wait to reach the range check. As with other numbers, "-1" is read as a value
    // and then refused for its range.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"battery", "battery"}, "'battery' is given twice"},
        {{"ports", "battery"}, "one command only, got 'battery' as well"},
        {{"battery", "ports"}, "one command only, got 'ports' as well"},
        {{"ports", "--rack", "r.ini"},
         "--rack, --junit, --csv, --wait and --settle belong to the battery and firmware commands"},
        {{"battery", "--rack", "r.ini", "--port", "x"},
         "--rack names the ports and their settings: no --port or --settings with it"},
        {{"battery", "--rack", "r.ini", "--settings", "s.INI"},
         "--rack names the ports and their settings: no --port or --settings with it"},
        {{"battery", "--settle", "5"}, "--settle belongs to --wait"},
        {{"battery", "--wait", "-1"}, "--wait: '-1' is no number of seconds from 0 to 86400"},
        {{"battery", "--wait", "nan"}, "--wait: 'nan' is no number of seconds from 0 to 86400"},
        {{"battery", "--junit="}, "--junit needs a file name"},
        {{"battery", "--wait", "1", "--settle", "60001"},
         "--settle: '60001' is no whole number from 0 to 60000"},
    };
    for (const auto& [args, message] : cases) {
        try {
            Parse(args);
            // Reached only if the parser took the arguments; the message prints them because the
            // loop has no other sign of which case failed.
            ADD_FAILURE() << "accepted: " << testing::PrintToString(args);
        } catch (const EUsage& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
}

TEST(RackFile, SectionsAreSlotsWithTheSettingsFilesKeysAndTheLineOverrides) {
    test::TempFolder folder;
    const std::string path = folder.File("bench.ini");
    // The text holds the looser spellings a file may have: a comment line, blanks inside the
    // brackets, a lower-case key and a rate that is no number.
    test::WriteBytes(path,
                     "; the left bench\r\n[left]\r\nPort=/dev/ttyUSB0\r\nBaudRate=9600\r\n"
                     "Parity=Even\r\n\r\n[ right two ]\r\nport=ttyUSB1\r\nBaudRate=Custom\r\n"
                     "CustomBaudRate=31250\r\nFlowControl=Software\r\n[third]\r\nPort=x\r\n"
                     "BaudRate=fast\r\n");
    const std::vector<TSlot> slots = RackSlots(path, {});
    // A fatal check, because the lines below index the list and would read past its end if a slot
    // were missing.
    ASSERT_EQ(slots.size(), 3u);
    EXPECT_EQ(slots[0].Name, "left");
    EXPECT_EQ(slots[0].Settings.Port, "/dev/ttyUSB0");
    EXPECT_EQ(slots[0].Settings.BaudRate, TBaudRate::br9600);
    EXPECT_EQ(slots[0].Settings.Parity, TParityBits::prEven);
    // The blanks inside "[ right two ]" are trimmed at both ends, while the one between the words
    // stays.
    EXPECT_EQ(slots[1].Name, "right two");
    EXPECT_EQ(slots[1].Settings.Port, "ttyUSB1");
    EXPECT_EQ(slots[1].Settings.CustomBaudRate, 31250);
    EXPECT_EQ(slots[1].Settings.FlowControlKind(), TFlowControl::fcSoftware);
    // The section before it sets even parity, so this also shows that nothing carries over from
    // one slot to the next.
    EXPECT_EQ(slots[1].Settings.Parity, TParityBits::prNone);  // the window's default
    // A text that names no rate is the table's fallback, as in the settings file.
    EXPECT_EQ(slots[2].Settings.BaudRate, BaudRateFromText("fast"));

    // One set of overrides goes to each slot alike. The port is the exception: applied to the
    // whole rack, it would put the slots on one device.
    TSettingsOverrides overrides;
    overrides.Parity = TParityBits::prOdd;
    overrides.Port = "ignored";  // a rack's ports are its own
    for (const TSlot& slot : RackSlots(path, overrides)) {
        EXPECT_EQ(slot.Settings.Parity, TParityBits::prOdd) << slot.Name;
        EXPECT_NE(slot.Settings.Port, "ignored");
    }
}

TEST(RackFile, RefusedFiles) {
    test::TempFolder folder;
    // A key before the first section belongs to no slot, so the second text counts as empty. An
    // empty Port is the same as a missing one. Slot names are compared without regard to case, so
    // [a] and [A] clash, and the message shows the later spelling.
    const std::pair<std::string, std::string> cases[] = {
        {"", "has no slot: give a section for each, with its Port"},
        {"Port=x\r\n", "has no slot: give a section for each, with its Port"},
        {"[a]\r\nBaudRate=9600\r\n", "names no port for the slot 'a'"},
        {"[a]\r\nPort=\r\n", "names no port for the slot 'a'"},
        {"[a]\r\nPort=x\r\n[A]\r\nPort=y\r\n", "names the slot 'A' twice"},
        {"[]\r\nPort=x\r\n", "has a section without a name"},
    };
    for (const auto& [text, problem] : cases) {
        const std::string path = folder.File("r.ini");
        test::WriteBytes(path, text);
        try {
            RackSlots(path, {});
            ADD_FAILURE() << "accepted: " << testing::PrintToString(text);
        } catch (const EUsage& e) {
            EXPECT_EQ(std::string(e.what()), "the rack file '" + path + "' " + problem);
        }
    }
    // A missing file and a folder both fail on reading. Only the start of the message is compared,
    // since the reason after it differs between the two.
    for (const std::string& path : {folder.File("none.ini"), folder.Path().string()}) {
        try {
            RackSlots(path, {});
            ADD_FAILURE() << "accepted: " << path;
        } catch (const EUsage& e) {
            EXPECT_TRUE(
                std::string(e.what()).starts_with("cannot read the rack file '" + path + "': "))
                << e.what();
        }
    }
}

TEST(SlotDevice, TwoSlotsOnOneDeviceWhateverTheNamesThatLeadThere) {
    test::TempFolder folder;
    const std::filesystem::path dev = folder.Path();
    test::WriteBytes(folder.File("ttyUSB0"), "");
    test::WriteBytes(folder.File("ttyUSB1"), "");
    std::filesystem::create_directory(dev / "by-id");
    // The target is relative, so it is resolved from the by-id folder that holds the link, not
    // from the test's working directory.
    std::filesystem::create_symlink("../ttyUSB0", dev / "by-id" / "usb-bridge-0001");
    // The temporary folder takes the place of /dev, so a bare name such as ttyUSB0 is looked up
    // there and not on the host.
    const TSystemRoots roots{"/proc", "/sys", dev};
    const auto slots = [](std::vector<std::string> ports) {
        std::vector<TSlot> list;
        for (std::string& port : ports) {
            TSlot slot;
            // The name must be built before the next line moves the port text away.
            slot.Name = "slot " + port;
            slot.Settings.Port = std::move(port);
            list.push_back(std::move(slot));
        }
        return list;
    };
    const std::string link = (dev / "by-id" / "usb-bridge-0001").string();
    struct Case {
        std::vector<std::string> ports;
        bool same;
    };
    // In the case with three slots the clash is between the second and the third, so comparing
    // with the first slot alone would miss it. Ports that do not exist yet cannot be told apart by
    // what they lead to, so there the paths decide.
    const Case cases[] = {
        {{"ttyUSB0", "ttyUSB1"}, false},
        {{"ttyUSB0", "ttyUSB0"}, true},
        {{"ttyUSB0", (dev / "ttyUSB0").string()}, true},  // a name and its path
        {{"ttyUSB1", link, "ttyUSB0"}, true},             // a link and what it leads to
        {{"ttyUSB7", "ttyUSB7"}, true},                   // neither there yet: one path
        {{"ttyUSB7", "ttyUSB8"}, false},
    };
    for (const Case& c : cases) {
        bool refused = false;
        try {
            CheckDistinctDevices(slots(c.ports), roots, {});
        } catch (const EUsage& e) {
            refused = true;
            // Only the core of the message is looked for, so the wording around it may change
            // without breaking this test.
            EXPECT_NE(std::string(e.what()).find("name the same device"), std::string::npos);
        }
        EXPECT_EQ(refused, c.same) << testing::PrintToString(c.ports);
    }
}

TEST(SlotReport, LinesSayWhoseTheyAre) {
    TSlotQuery query;
    // The tab in the name is there because the value line separates its fields with tabs:
    // unescaped, it would add a column.
    query.Slot = "left\tbench";
    query.Port = "/dev/ttyUSB0";
    query.Identity = {{"serial", "A1"}, {"vendor_id", "0403"}};
    query.Result.Command = "firmware";
    query.Result.Value = std::string("V1.2\x1B", 5);
    // The raw reply keeps the line end that the value lacks, and the JSON shows it as hex bytes,
    // 0D 0A at the end.
    query.Result.Raw = "V1.2\r\n";
    EXPECT_EQ(SlotValueLine(query), "left\\x09bench\t/dev/ttyUSB0\tfirmware\tV1.2\\x1B");
    EXPECT_EQ(SlotJsonLine(query),
              "{\"slot\": \"left\\tbench\", \"port\": \"/dev/ttyUSB0\", \"identity\": {\"serial\": "
              "\"A1\", \"vendor_id\": \"0403\"}, \"command\": \"firmware\", \"value\": "
              "\"V1.2\\u001b\", \"raw\": \"56 31 2E 32 0D 0A\", \"time_ms\": 0.0, \"error\": null, "
              "\"exit\": 0}");
    // The error line is made from the slot and the error text alone, with the slot's name escaped
    // as in the value line.
    query.Result.Error = "The device did not answer the firmware query.";
    EXPECT_EQ(SlotErrorLine(query),
              "left\\x09bench: The device did not answer the firmware query.");
}

}  // namespace
}  // namespace ortavo::query
