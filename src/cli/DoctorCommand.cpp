/*
 * Runs the connection check for the command line and prints each finding as one line on standard
 * output. A line holds a severity word and the text with control characters escaped, then the
 * suggested fix when there is one. Ctrl+C can stop the check through the shared cancel flag. The
 * exit status is 0 only when an instrument answered at some speed.
 */
#include "DoctorCommand.h"

#include "CliUi.h"
#include "base/TextCodec.h"
#include "link/ConnectionDoctor.h"

#include <cstdio>

namespace marvex
{
namespace
{

// Any value outside the four cases gets an empty mark.
const char* Mark(FindingSeverity severity)
{
    switch (severity)
    {
    case FindingSeverity::Ok: return "в порядке";
    case FindingSeverity::Note: return "сведения";
    case FindingSeverity::Warning: return "внимание";
    case FindingSeverity::Problem: return "ПРОБЛЕМА";
    }
    return "";
}

// Names from devices and other programs cannot drive the terminal.
std::string Plain(const std::string& text)
{
    // The text passes through UTF-16 because EscapeControls works on it.
    return ToUtf8(EscapeControls(FromUtf8(text)));
}

} // namespace

int RunDoctor(const std::string& port, unsigned storedBaud)
{
    DoctorRequest request;
    request.port = port;
    request.storedBaud = storedBaud;
    request.cancel = &g_bCancelRequested;
    const DoctorResult result = RunConnectionDoctor(request);
    for (const DoctorFinding& finding : result.findings)
    {
        std::string line = std::string(Mark(finding.severity)) + ": " + Plain(finding.text);
        if (!finding.fix.empty())
            line += "; исправить: " + Plain(finding.fix);
        std::printf("%s\n", line.c_str());
    }
    // A failed write of the findings gives status 1 even when an instrument answered.
    if (!CCliUi::FlushOutput())
        return 1;
    return result.answeredBaud != 0 ? 0 : 1;
}

} // namespace marvex
