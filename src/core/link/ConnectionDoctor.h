#pragma once

#include "ByteChannel.h"
#include "PortDiscovery.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace marvex
{

// What stands between the user and the instrument, told in plain words: the
// ports the system sees, permissions, other programs on the port, a lock left
// behind, the adapter's latency timer, and at which speed an instrument
// answers.

enum class FindingSeverity
{
    Ok,      // as it should be
    Note,    // worth knowing, nothing to fix
    Warning, // works, but slower or not for long
    Problem, // stands in the way of connecting
};

struct DoctorFinding
{
    FindingSeverity severity = FindingSeverity::Note;
    std::string text; // one line, UTF-8; names from devices and processes as they came
    // The command or the step in the program that fixes it; empty when there
    // is none to give.
    std::string fix;
};

// Whom the permissions are checked for.
struct DoctorIdentity
{
    unsigned uid = 0;
    std::string user;
    std::vector<unsigned> groups; // the groups this process has, effective and supplementary
    // The running process itself: then the system's own access check (which
    // knows ACLs) may grant what the mode bits refuse.
    bool thisProcess = false;

    static DoctorIdentity OfThisProcess();
};

// A port opened for the speed probe, and whether its driver took low latency.
struct DoctorOpened
{
    std::unique_ptr<IByteChannel> channel;
    bool lowLatency = false;
};
using DoctorOpener = std::function<DoctorOpened(const std::string& portName, Error& error)>;

// Who shows the findings: a fix names the command line's options or the
// settings sheet's fields, whichever the user has in front of them.
enum class DoctorFrontEnd
{
    Cli,
    Desktop,
};

struct DoctorRequest
{
    PortDiscoveryRoots roots;
    std::string groupFile = "/etc/group";
    // The port to check, as the user gives it (name, path or by-id name);
    // empty: every port found, and the probe on the only one.
    std::string port;
    unsigned storedBaud = 4800; // the speed in the settings
    // The program asking holds a connection on the port: it is then not
    // opened behind that connection's back.
    bool portInUseHere = false;
    bool probe = true;
    DoctorIdentity identity = DoctorIdentity::OfThisProcess();
    DoctorOpener open; // empty: the serial port
    const std::atomic<bool>* cancel = nullptr;
    DoctorFrontEnd frontEnd = DoctorFrontEnd::Cli;
    // How the user runs the command line tool, for the fixes it names (the
    // command line only).
    std::string cliName = "marvex-cli";
};

struct DoctorResult
{
    std::vector<DoctorFinding> findings;
    unsigned answeredBaud = 0; // 0: no instrument answered
};

DoctorResult RunConnectionDoctor(const DoctorRequest& request);

} // namespace marvex
