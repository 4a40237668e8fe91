// marvex-cli: the instrument's files from a terminal.
#include "CliUi.h"
#include "QtProfile.h"
#include "TableCommands.h"
#include "instrument/FileManager.h"
#include "link/SerialPort.h"
#include "link/TraceChannel.h"
#include "res/StringTable.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace
{

using namespace marvex;
namespace fs = std::filesystem;

const char kUsage[] =
    "Usage: marvex-cli [-p PORT] [-b BAUD] [-r RETRIES] [-s mem|card] [--trace FILE] [--stats] "
    "COMMAND ...\n"
    "  ports                 serial devices that can be opened now, one per line\n"
    "  ls                    one line per instrument file: NAME<TAB>SIZE-IN-BYTES;\n"
    "                        then the summary line on stderr\n"
    "  get NAME... [-o DEST] download (one name: DEST is a file or folder;\n"
    "                        several: DEST is a folder; default: current folder)\n"
    "  put FILE... [--as NAME] [-f]   upload; an existing name is an error unless -f\n"
    "                        (then the instrument's file is deleted first)\n"
    "  rm NAME...            delete instrument files\n"
    "  table show FILE [--edit]       the cell texts as the grid shows them\n"
    "                        (browse or edit column set), tab-separated, headings\n"
    "                        first, record numbers from 1 in the first column\n"
    "  table convert IN OUT  read IN as a data table and write OUT: a data table\n"
    "                        when OUT ends in .txt or .dat, CSV when it ends in .csv\n"
    "  --trace FILE          write a hex dump of every byte exchanged to FILE\n"
    "  --stats               after the command, the link's counters on stderr\n"
    "PORT, BAUD and RETRIES default to the desktop program's settings.\n"
    "Ctrl+C, SIGTERM or SIGHUP stops a transfer between blocks: a download then\n"
    "leaves no half-written file; an upload cut short is reported with what the\n"
    "instrument holds of it. A second Ctrl+C ends the program at once.\n"
    "exit status: 0 success, 1 the operation failed (all or part), 2 usage error\n";

enum ExitCode
{
    kExitOk = 0,
    kExitFailed = 1,
    kExitUsage = 2,
};

struct Options
{
    std::optional<std::string> port;
    std::optional<std::uint8_t> baudIndex;
    std::optional<std::uint8_t> retries;
    StorageArea area = StorageArea::InternalMemory;
    std::optional<std::string> trace;
    bool stats = false;
    bool force = false;
    std::optional<std::string> dest;
    std::optional<std::string> asName;
    bool edit = false;
    std::vector<std::string> words; // the command and its arguments
};

struct UsageError
{
    std::string message;
};

bool ParseNumber(const std::string& text, long min, long max, long& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && errno == 0 && value >= min && value <= max;
}

Options ParseOptions(int argc, char** argv)
{
    Options options;
    bool onlyWords = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (onlyWords || arg.empty() || arg[0] != '-' || arg == "-")
        {
            options.words.push_back(arg);
            continue;
        }
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw UsageError{arg + " needs a value"};
            return argv[++i];
        };
        long number = 0;
        if (arg == "--")
            onlyWords = true;
        else if (arg == "-h" || arg == "--help")
            options.words = {"help"};
        else if (arg == "-p")
            options.port = value();
        else if (arg == "-b")
        {
            const std::string text = value();
            bool found = false;
            for (std::size_t k = 0; k < CInstrumentLink::kBaudRates.size(); ++k)
                if (ParseNumber(text, 0, 1000000, number) &&
                    static_cast<unsigned long>(number) == CInstrumentLink::kBaudRates[k])
                {
                    options.baudIndex = static_cast<std::uint8_t>(k);
                    found = true;
                }
            if (!found)
                throw UsageError{"BAUD must be 4800, 9600, 19200, 38400 or 57600, not " + text};
        }
        else if (arg == "-r")
        {
            const std::string text = value();
            if (!ParseNumber(text, 0, 255, number))
                throw UsageError{"RETRIES must be 0..255, not " + text};
            options.retries = static_cast<std::uint8_t>(number);
        }
        else if (arg == "-s")
        {
            const std::string area = value();
            if (area != "mem" && area != "card")
                throw UsageError{"storage must be mem or card, not " + area};
            options.area = area == "mem" ? StorageArea::InternalMemory : StorageArea::MemoryCard;
        }
        else if (arg == "--trace")
            options.trace = value();
        else if (arg == "--stats")
            options.stats = true;
        else if (arg == "-f")
            options.force = true;
        else if (arg == "-o")
            options.dest = value();
        else if (arg == "--as")
            options.asName = value();
        else if (arg == "--edit")
            options.edit = true;
        else
            throw UsageError{"unknown option " + arg};
    }
    if (options.words.empty())
        throw UsageError{"no command"};
    const std::string& command = options.words[0];
    const std::size_t args = options.words.size() - 1;
    if (command == "help")
        return options;
    if ((command == "ports" || command == "ls") && args != 0)
        throw UsageError{command + " takes no arguments"};
    if ((command == "get" || command == "put" || command == "rm") && args == 0)
        throw UsageError{command + " needs at least one name"};
    if (command == "table")
    {
        const std::string sub = args > 0 ? options.words[1] : "";
        if (sub == "show" && args != 2)
            throw UsageError{"table show needs one FILE"};
        if (sub == "convert" && (args != 3 || !IsConvertTarget(options.words[3])))
            throw UsageError{"table convert needs IN and OUT ending in .txt, .dat or .csv"};
        if (sub != "show" && sub != "convert")
            throw UsageError{"table needs show or convert"};
        if (options.edit && sub != "show")
            throw UsageError{"--edit belongs to table show"};
        return options;
    }
    if (options.edit)
        throw UsageError{"--edit belongs to table show"};
    if (command != "ports" && command != "ls" && command != "get" && command != "put" &&
        command != "rm")
        throw UsageError{"unknown command " + command};
    if (options.dest && command != "get")
        throw UsageError{"-o belongs to get"};
    if (options.asName && (command != "put" || args != 1))
        throw UsageError{"--as needs put with one FILE"};
    if (options.force && command != "put")
        throw UsageError{"-f belongs to put"};
    return options;
}

// One connection as the desktop program makes it: port, storage, directory.
class CSession
{
public:
    CSession(const Options& options, CCliUi& ui) : m_options(options)
    {
        m_fm.SetUi(&ui);
        m_fm.SetProfile(&m_profile);
    }
    ~CSession()
    {
        if (m_fm.IsConnected())
            m_fm.Disconnect();
        if (m_trace)
            std::fclose(m_trace);
    }

    CFileManager& Manager() { return m_fm; }

    bool Connect()
    {
        m_fm.LoadSettings();
        LinkSettings settings;
        m_fm.GetLink().GetSettings(settings);
        if (m_options.port)
            settings.portName = *m_options.port;
        if (m_options.baudIndex)
            settings.baudIndex = *m_options.baudIndex;
        if (m_options.retries)
            settings.maxRetries = *m_options.retries;
        if (settings.portName.empty())
        {
            CCliUi::Error("порт не выбран: укажите его с -p или в настройках программы Marvex");
            return false;
        }
        m_fm.GetLink().SetSettings(settings);
        if (m_options.trace && !OpenTrace())
            return false;
        bool ok = m_fm.Connect();
        if (ok && !m_fm.SelectStorage(m_options.area))
            ok = false;
        if (!ok)
        {
            CCliUi::Error(ToUtf8(m_fm.GetLastErrorText()));
            return false;
        }
        if (!m_fm.ReadDirectory())
        {
            CCliUi::Error(ToUtf8(m_fm.GetLastErrorText()));
            return false;
        }
        return true;
    }

    void PrintStats()
    {
        LinkStatistics s;
        m_fm.GetLink().GetStatistics(s);
        std::fflush(stdout);
        std::fprintf(stderr,
                     "stats: bytesSent=%u bytesReceived=%u retries=%u commandsNotAccepted=%u "
                     "commandsCorrupted=%u dataCorrupted=%u\n",
                     s.bytesSent, s.bytesReceived, s.retries, s.commandsNotAccepted,
                     s.commandsCorrupted, s.dataCorrupted);
    }

private:
    bool OpenTrace()
    {
        m_trace = std::fopen(m_options.trace->c_str(), "w");
        if (!m_trace)
        {
            CCliUi::Error(*m_options.trace + ": " + std::strerror(errno));
            return false;
        }
        std::FILE* log = m_trace;
        m_fm.GetLink().SetChannelFactory(
            [log](const std::string& port, LinkError& error) -> std::unique_ptr<IByteChannel> {
                auto port_ = CSerialPort::Open(port, error);
                if (!port_)
                    return nullptr;
                return std::make_unique<CTraceChannel>(std::move(port_), log);
            });
        return true;
    }

    const Options& m_options;
    CQtProfile m_profile;
    CFileManager m_fm;
    std::FILE* m_trace = nullptr;
};

// The instrument name (code page 866) of a name typed on the command line.
std::optional<std::string> InstrumentName(const CFileManager& fm, const std::string& typed)
{
    bool ok = false;
    const std::u16string wide = FromUtf8(typed, &ok);
    bool lossless = false;
    const std::string name = fm.GetTextLocale().Encode(wide, '?', &lossless);
    if (!ok || !lossless || !fm.FindEntry(name))
    {
        CCliUi::Error(ToUtf8(FormatString(IDS_NOT_IN_DIRECTORY, {wide})));
        return std::nullopt;
    }
    return name;
}

int ListFiles(CSession& session, CCliUi& ui)
{
    CFileManager& fm = session.Manager();
    for (std::size_t i = 0; i < fm.GetEntryCount(); ++i)
    {
        const InstrumentDirEntry& entry = fm.GetEntry(i);
        std::printf("%s\t%u\n", ToUtf8(fm.GetTextLocale().Decode(entry.name)).c_str(), entry.size);
    }
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", ToUtf8(ui.StatusText()).c_str());
    // A list cut short has been said to be so, and is not a whole answer.
    return fm.GetListingResult() == ListingResult::Complete ? kExitOk : kExitFailed;
}

int GetFiles(CSession& session, const Options& options)
{
    CFileManager& fm = session.Manager();
    const std::vector<std::string> names(options.words.begin() + 1, options.words.end());
    const fs::path dest = options.dest ? fs::path(*options.dest) : fs::path(".");
    std::error_code ec;
    const bool destIsFolder = fs::is_directory(dest, ec);
    if (names.size() > 1 && !destIsFolder)
    {
        CCliUi::Error(dest.string() + ": нет такой папки");
        return kExitFailed;
    }
    int code = kExitOk;
    for (const std::string& typed : names)
    {
        if (g_bCancelRequested)
            return kExitFailed;
        const auto name = InstrumentName(fm, typed);
        if (!name)
        {
            code = kExitFailed;
            continue;
        }
        const fs::path target =
            destIsFolder ? dest / ToUtf8(fm.GetTextLocale().Decode(*name)) : dest;
        CFileHandle handle = fm.FetchFile(*name, &target, nullptr);
        if (!handle.IsValid())
        {
            if (fm.GetLastTransferResult() == TransferResult::Cancelled)
                CCliUi::Error(typed + ": передача прервана, файл не записан");
            code = kExitFailed;
        }
        fm.ReleaseFile(handle);
    }
    return code;
}

int PutFiles(CSession& session, const Options& options)
{
    CFileManager& fm = session.Manager();
    int code = kExitOk;
    for (std::size_t i = 1; i < options.words.size(); ++i)
    {
        if (g_bCancelRequested)
            return kExitFailed;
        const fs::path local = options.words[i];
        const std::string typedName = options.asName ? *options.asName : local.filename().string();
        bool ok = false;
        const std::u16string name = FromUtf8(typedName, &ok);
        // The file manager says what went wrong, and what the instrument holds.
        if (!fm.UploadOneFile(name, local))
            code = kExitFailed;
    }
    return code;
}

int RemoveFiles(CSession& session, const Options& options)
{
    CFileManager& fm = session.Manager();
    int code = kExitOk;
    for (std::size_t i = 1; i < options.words.size(); ++i)
    {
        if (g_bCancelRequested)
            return kExitFailed;
        const auto name = InstrumentName(fm, options.words[i]);
        if (!name)
        {
            code = kExitFailed;
            continue;
        }
        const std::u16string wide = fm.GetTextLocale().Decode(*name);
        fm.RemoveFile(*name);
        // Only a whole new list tells that the file is gone.
        if (fm.GetListingResult() != ListingResult::Complete)
        {
            CCliUi::Error(
                ToUtf8(FormatString(IDS_REMOVE_UNVERIFIED, {wide, fm.GetLastErrorText()})));
            return kExitFailed;
        }
        if (fm.FindEntry(*name))
        {
            CCliUi::Error(ToUtf8(FormatString(IDS_REMOVE_REFUSED, {wide})));
            code = kExitFailed;
        }
    }
    return code;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    try
    {
        options = ParseOptions(argc, argv);
    }
    catch (const UsageError& error)
    {
        std::fprintf(stderr, "marvex-cli: %s\n%s", error.message.c_str(), kUsage);
        return kExitUsage;
    }
    const std::string& command = options.words[0];
    if (command == "help")
    {
        std::printf("%s", kUsage);
        return kExitOk;
    }
    if (command == "table")
    {
        if (options.words[1] == "convert")
            return ConvertTable(options.words[2], options.words[3]);
        // Numbers on screen follow the user's locale; LC_ALL=C gives ".".
        std::setlocale(LC_ALL, "");
        const std::u16string point = FromUtf8(std::localeconv()->decimal_point);
        return ShowTable(options.words[2], options.edit, point.empty() ? u'.' : point[0]);
    }
    if (command == "ports")
    {
        for (const std::string& port : CSerialPort::ListPorts())
            std::printf("%s\n", port.c_str());
        return kExitOk;
    }

    InstallCancelHandler();
    // A closed pipe on the output must not end the run before the port is
    // given back; the failed write is enough.
    std::signal(SIGPIPE, SIG_IGN);
    CCliUi ui(options.force);
    CSession session(options, ui);
    int code = kExitFailed;
    if (session.Connect() && !g_bCancelRequested)
    {
        if (command == "ls")
            code = ListFiles(session, ui);
        else if (command == "get")
            code = GetFiles(session, options);
        else if (command == "put")
            code = PutFiles(session, options);
        else if (command == "rm")
            code = RemoveFiles(session, options);
    }
    session.Manager().Disconnect();
    if (options.stats)
        session.PrintStats();
    return code;
}
