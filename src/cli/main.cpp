// marvex-cli: the instrument's files from a terminal.
#include "link/InstrumentLink.h"
#include "link/SerialPort.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

using namespace marvex;

const char kUsage[] =
    "Usage: marvex-cli [-p PORT] [-b BAUD] [-r RETRIES] [-s mem|card] [--stats] COMMAND ...\n"
    "  ports     serial devices that can be opened now, one per line\n"
    "  ls        one line per instrument file: NAME<TAB>SIZE-IN-BYTES\n"
    "exit status: 0 success, 1 the operation failed, 2 usage error\n";

enum ExitCode
{
    kExitOk = 0,
    kExitFailed = 1,
    kExitUsage = 2,
};

struct Options
{
    LinkSettings settings;
    StorageArea area = StorageArea::InternalMemory;
    bool stats = false;
    std::vector<std::string> command;
};

int UsageError(const std::string& message)
{
    std::fprintf(stderr, "marvex-cli: %s\n%s", message.c_str(), kUsage);
    return kExitUsage;
}

bool ParseNumber(const char* text, long min, long max, long& value)
{
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return *text != '\0' && *end == '\0' && value >= min && value <= max;
}

// Returns an exit code when the command line is not usable, -1 otherwise.
int ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (!options.command.empty())
        {
            options.command.push_back(arg);
            continue;
        }
        const bool needsValue = arg == "-p" || arg == "-b" || arg == "-r" || arg == "-s";
        if (needsValue && i + 1 >= argc)
            return UsageError(arg + " needs a value");
        long number = 0;
        if (arg == "-h" || arg == "--help")
        {
            std::printf("%s", kUsage);
            return kExitOk;
        }
        else if (arg == "-p")
            options.settings.portName = argv[++i];
        else if (arg == "-b")
        {
            const char* text = argv[++i];
            bool found = false;
            for (std::size_t k = 0; k < CInstrumentLink::kBaudRates.size(); ++k)
                if (ParseNumber(text, 0, 1000000, number) &&
                    number == CInstrumentLink::kBaudRates[k])
                {
                    options.settings.baudIndex = static_cast<std::uint8_t>(k);
                    found = true;
                }
            if (!found)
                return UsageError(std::string("speed must be 4800, 9600, 19200, 38400 or 57600: ") +
                                  text);
        }
        else if (arg == "-r")
        {
            if (!ParseNumber(argv[++i], 0, 255, number))
                return UsageError(std::string("retries must be 0..255: ") + argv[i]);
            options.settings.maxRetries = static_cast<std::uint8_t>(number);
        }
        else if (arg == "-s")
        {
            const std::string area = argv[++i];
            if (area != "mem" && area != "card")
                return UsageError("storage must be mem or card: " + area);
            options.area = area == "mem" ? StorageArea::InternalMemory : StorageArea::MemoryCard;
        }
        else if (arg == "--stats")
            options.stats = true;
        else if (!arg.empty() && arg[0] == '-')
            return UsageError("unknown option " + arg);
        else
            options.command.push_back(arg);
    }
    if (options.command.empty())
        return UsageError("no command");
    return -1;
}

void PrintStats(const CInstrumentLink& link)
{
    LinkStatistics s;
    link.GetStatistics(s);
    std::fprintf(stderr,
                 "stats: bytesSent=%u bytesReceived=%u retries=%u commandsNotAccepted=%u "
                 "commandsCorrupted=%u dataCorrupted=%u\n",
                 s.bytesSent, s.bytesReceived, s.retries, s.commandsNotAccepted,
                 s.commandsCorrupted, s.dataCorrupted);
}

int Fail(const CInstrumentLink& link)
{
    std::fprintf(stderr, "marvex-cli: %s\n", FormatLinkError(link.GetLastError()).c_str());
    return kExitFailed;
}

int ListFiles(CInstrumentLink& link)
{
    std::vector<InstrumentDirEntry> entries;
    if (!link.ListDirectory(
            [&](const InstrumentDirEntry& entry)
            {
                entries.push_back(entry);
                return true;
            }))
        return Fail(link);
    for (const InstrumentDirEntry& entry : entries)
        std::printf("%s\t%u\n", ToUtf8(link.GetTextLocale().Decode(entry.name)).c_str(),
                    entry.size);
    return kExitOk;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (const int code = ParseOptions(argc, argv, options); code >= 0)
        return code;
    const std::string& command = options.command[0];
    if (command == "ports")
    {
        for (const std::string& port : CSerialPort::ListPorts())
            std::printf("%s\n", port.c_str());
        return kExitOk;
    }
    if (command != "ls")
        return UsageError("unknown command " + command);
    if (options.command.size() != 1)
        return UsageError("ls takes no arguments");
    if (options.settings.portName.empty())
        return UsageError("no port: give one with -p");

    CInstrumentLink link;
    link.SetSettings(options.settings);
    int code = kExitFailed;
    if (!link.Open())
        Fail(link);
    else if (!link.SelectStorage(options.area))
        Fail(link);
    else
        code = ListFiles(link);
    link.Close();
    std::fflush(stdout);
    if (options.stats)
        PrintStats(link);
    return code;
}
