/*
 * Holds Qt's messages back while the application object is constructed, between Begin and End.
 * HoldMessage queues them, drops the runtime folder warning, and turns a platform failure into one
 * plain line and exit status 1. End passes the queue on in order of arrival.
 */
#include "app/PlatformStart.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace ortavo {
namespace {

struct THeldMessage {
    QtMsgType type;
    // An owned copy, since the context's pointer may not outlive the handler's call.
    std::string category;
    QString text;
};

QtMessageHandler previousHandler = nullptr;
std::string program;
std::vector<THeldMessage> held;

bool IsRuntimeFolderWarning(const QString& text) {
    return text.startsWith(QStringLiteral("QStandardPaths: XDG_RUNTIME_DIR not set"));
}

// The one fatal message of the application object's start: no platform could be set up,
// which on a desktop means that no display could be opened.
bool IsPlatformFailure(const QString& text) {
    return text.contains(QStringLiteral("platform plugin"));
}

void Forward(QtMsgType type, const char* category, const QString& text) {
    const QMessageLogContext context(nullptr, 0, nullptr, category);
    if (previousHandler != nullptr)
        previousHandler(type, context, text);
    else
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

void ForwardHeld() {
    for (const THeldMessage& message : held)
        Forward(message.type, message.category.c_str(), message.text);
    held.clear();
}

[[noreturn]] void ReportNoDisplay() {
    std::fprintf(stderr, "%s: no display could be opened%s\n", program.c_str(),
                 std::getenv("DISPLAY") == nullptr ? " (DISPLAY is not set)" : "");
    std::fflush(stderr);
    // Inside Qt's half-made application object: leave without running its destructors.
    std::_Exit(1);
}

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        if (IsPlatformFailure(text))
            ReportNoDisplay();
        // Qt aborts once the handler of a fatal message returns, so End() is not reached and the
        // queue must go out here.
        ForwardHeld();
        Forward(type, context.category, text);
        return;
    }
    if (!IsRuntimeFolderWarning(text))
        held.push_back({type, context.category != nullptr ? context.category : "", text});
}

}  // namespace

void TPlatformStart::Begin(const char* programName) {
    const std::string path = programName != nullptr ? programName : "";
    // "/usr/bin/abc" gives "abc"; without a slash, npos + 1 wraps to 0 and the whole name stays.
    program = path.substr(path.find_last_of('/') + 1);
    previousHandler = qInstallMessageHandler(HoldMessage);
}

void TPlatformStart::End() {
    // Restored before forwarding, so that a message raised meanwhile is not added to the vector
    // being walked.
    qInstallMessageHandler(previousHandler);
    ForwardHeld();
}

}  // namespace ortavo
