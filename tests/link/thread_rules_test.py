#!/usr/bin/env python3
"""The thread and lock rules of the link, as clang's thread-safety analysis checks them.

thread_rules_test.py CLANG SOURCE_DIR

On copies of the link's own sources (nothing of the tree is changed):
- as they are, they compile with -Wthread-safety -Werror;
- with every thread check (thread_.Require) of the port, the hand-over and the framer taken
  out, each operation that had one is reported by the analysis: no check guards nothing, and
  no operation reaches the state past the analysis;
- a new operation that uses the state without the check, or without the lock, is refused.
"""

import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

CLANG = sys.argv[1]
SOURCE = pathlib.Path(sys.argv[2])
# Where the units' files lie; the copies keep their paths from the root, which the includes name.
UNIT_FOLDERS = [pathlib.Path("link"), pathlib.Path("link/posix"), pathlib.Path("base"),
                pathlib.Path("base/posix")]
CHECK = re.compile(r'thread_\.Require\("(\w+)"\);')
DIAGNOSTIC = re.compile(r"^(.*?):(\d+):\d+: (?:warning|error): (.*) \[(?:-Werror,)?-Wthread-safety[\w-]*\]$")

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def compile_copy(folder, cpp):
    """The analysis' diagnostics of folder/cpp, as (file name, line, text), and clang's output."""
    command = [CLANG, "-std=c++20", "-fsyntax-only", "-Wthread-safety", "-ferror-limit=0",
               "-I", str(folder), "-I", str(SOURCE)]
    result = subprocess.run(command + [str(copied(folder, cpp))], capture_output=True, text=True)
    found = []
    for line in result.stderr.splitlines():
        match = DIAGNOSTIC.match(line)
        if match:
            found.append((pathlib.Path(match.group(1)).name, int(match.group(2)), match.group(3)))
    return found, result


def relative(name):
    for unit_folder in UNIT_FOLDERS:
        if (SOURCE / unit_folder / name).exists():
            return unit_folder / name
    raise SystemExit(f"no {name} in the link or base")


def copied(folder, name):
    """The copy of name in folder, at its path from the root."""
    return folder / relative(name)


def copies(folder, names):
    for name in names:
        copied(folder, name).parent.mkdir(parents=True, exist_ok=True)
        shutil.copy(SOURCE / relative(name), copied(folder, name))


# header, source, a new operation's declaration in the class, its definition
UNITS = [
    ("ComPort.h", "ComPort.cpp", "TComPort", [
        ("a new operation that reads the state", "int Forgotten() const;",
         "int TComPort::Forgotten() const { return batchDepth_; }"),
        ("a new operation that goes to the device", "void Forgotten();",
         "void TComPort::Forgotten() { Device().Purge(true, true); }"),
        ("a new operation that changes a setting", "void Forgotten(int value);",
         "void TComPort::Forgotten(int value) { line_.CustomBaudRate = value; }"),
    ]),
    ("HandOver.h", "HandOver.cpp", "THandOver", [
        ("a new operation that reads the queue without the lock", "bool Forgotten() const;",
         "bool THandOver::Forgotten() const { return queue_.empty(); }"),
        ("a new operation that reads the running jobs without the check", "bool Forgotten() const;",
         "bool THandOver::Forgotten() const { return running_.empty(); }"),
    ]),
    ("ComDataPacket.h", "ComDataPacket.cpp", "TComDataPacket", [
        ("a new operation that reads the buffer", "std::size_t Forgotten() const;",
         "std::size_t TComDataPacket::Forgotten() const { return buffer_.size(); }"),
    ]),
    ("InputWatch.h", "InputWatch.cpp", "TInputWatch", [
        ("a new operation that reads the hold without the lock", "bool Forgotten();",
         "bool TInputWatch::Forgotten() { return held_; }"),
        ("a new operation that ends the hold without the lock", "void Forgotten();",
         "void TInputWatch::Forgotten() { EndHold(0); }"),
    ]),
    ("EventThread.h", "EventThread.cpp", "TEventThread", [
        ("a new operation that reads the failure without the lock", "bool Forgotten() const;",
         "bool TEventThread::Forgotten() const { return failure_ != nullptr; }"),
    ]),
]


def as_they_are(header, cpp):
    with tempfile.TemporaryDirectory() as tmp:
        folder = pathlib.Path(tmp)
        copies(folder, [header, cpp])
        found, result = compile_copy(folder, cpp)
        if result.returncode != 0 or found:
            fail(f"{cpp} as it is: {result.stderr.strip()[:2000]}")


def hands_out_reference(path, line):
    """Whether the check at line opens a function that only returns a reference to a member
    (clang 14's analysis sees no use in that)."""
    lines = path.read_text().splitlines()
    signature, after = lines[line - 2], lines[line] if line < len(lines) else ""
    return re.search(r"&\s*\w+\(.*\)\s*(const\s*)?\{$", signature) is not None and \
        re.fullmatch(r"\s*return \w+_;", after) is not None


def without_checks(header, cpp):
    """Every check out, each line kept in its place: each must leave a diagnostic behind it,
    before the next check of its file."""
    with tempfile.TemporaryDirectory() as tmp:
        folder = pathlib.Path(tmp)
        copies(folder, [header, cpp])
        removed = []
        for name in (header, cpp):
            lines = copied(folder, name).read_text().splitlines(keepends=True)
            for number, line in enumerate(lines, start=1):
                match = CHECK.search(line)
                if match:
                    removed.append((name, number, match.group(1)))
                    lines[number - 1] = CHECK.sub("/* check taken out */;", line)
            copied(folder, name).write_text("".join(lines))
        found, result = compile_copy(folder, cpp)
        if not removed:
            fail(f"{cpp}: no thread check found")
        for index, (name, line, operation) in enumerate(removed):
            if hands_out_reference(copied(folder, name), line):
                print(f"{name}:{line}: {operation} hands out a reference, which clang 14 does "
                      "not follow: its check is kept by hand")
                continue
            later = [l for (n, l, _) in removed[index + 1:] if n == name]
            end = later[0] if later else 1 << 30
            if not any(n == name and line < l < end for (n, l, _) in found):
                fail(f"{name}:{line}: without its check, {operation} is not reported: it "
                     "touches nothing GUARDED_BY the thread")
        print(f"{cpp}: {len(removed)} checks taken out, {len(found)} diagnostics")


def planted(header, cpp, type_name, name, declaration, definition):
    with tempfile.TemporaryDirectory() as tmp:
        folder = pathlib.Path(tmp)
        copies(folder, [header, cpp])
        text = copied(folder, header).read_text()
        start = text.index(f"class {type_name} ")
        public = text.index("public:\n", start) + len("public:\n")
        copied(folder, header).write_text(text[:public] + "    " + declaration + "\n" + text[public:])
        with open(copied(folder, cpp), "a") as source:
            source.write(f"\nnamespace ortavo {{\n{definition}\n}}  // namespace ortavo\n")
        found, result = compile_copy(folder, cpp)
        if result.returncode != 0 and not found:
            fail(f"{type_name}, {name}: the planted code itself does not compile: "
                 f"{result.stderr.strip()[:2000]}")
        elif not any(n == cpp and "Forgotten" in open(copied(folder, cpp)).read().splitlines()[l - 1]
                     for (n, l, _) in found):
            fail(f"{type_name}, {name}: not refused")


for header, cpp, type_name, plants in UNITS:
    as_they_are(header, cpp)
    if type_name in ("TComPort", "THandOver", "TComDataPacket"):
        without_checks(header, cpp)
    for name, declaration, definition in plants:
        planted(header, cpp, type_name, name, declaration, definition)

if failures:
    print(f"{len(failures)} failure(s)")
    sys.exit(1)
print("every rule holds")
