/*
 * Builds the slots of a run from an INI file: the path is looked at, the file read once, and each
 * section laid over defaults that have no port, then under the command line's overrides. The first
 * problem found ends the work with an EUsage, so a caller gets all the slots or none.
 */
#include "tools/query/RackFile.h"

#include "inifile/IniFile.h"
#include "tools/query/QuerySettings.h"
#include "base/SameText.h"
#include "tools/query/SettingsFileState.h"

namespace ortavo::query {
namespace {

std::string Quoted(const std::string& text) {
    return "'" + text + "'";
}

EUsage RackProblem(const std::string& path, const std::string& problem) {
    return EUsage("the rack file " + Quoted(path) + " " + problem);
}

}  // namespace

std::vector<TSlot> RackSlots(const std::string& path, const TSettingsOverrides& overrides) {
    // Looked at first, as a settings file is: a device or a FIFO at the path is not opened.
    const TSettingsFileState state = LookAtSettingsFile(path);
    if (!state.Problem.empty())
        throw EUsage("cannot read the rack file " + Quoted(path) + ": " + state.Problem);
    // The look above can be out of date by now, so the read's own outcome is checked too.
    const TIniFileRead read = ReadIniFile(path);
    if (read.Status.Outcome != TFileReadOutcome::Read)
        throw EUsage("cannot read the rack file " + Quoted(path) + ": " + read.Status.Reason());
    const std::vector<std::string> names = read.Document.SectionNames();
    if (names.empty())
        throw RackProblem(path, "has no slot: give a section for each, with its Port");
    std::vector<TSlot> slots;
    for (const std::string& name : names) {
        if (name.empty())
            throw RackProblem(path, "has a section without a name");
        // Compared with the slots already taken: [left] followed by [LEFT] fails at the second.
        for (const TSlot& earlier : slots)
            if (SameText(earlier.Name, name))
                throw RackProblem(path, "names the slot " + Quoted(name) + " twice");
        // With no default port to fall back on, an empty Port here means the section gave none.
        TPortSettings settings = PortSettingsIn(read.Document, name, DefaultsWithoutPort());
        if (settings.Port.empty())
            throw RackProblem(path, "names no port for the slot " + Quoted(name));
        ApplyLineOverrides(settings, overrides);
        slots.push_back({name, std::move(settings)});
    }
    return slots;
}

}  // namespace ortavo::query
