#include "CliUi.h"

#include "base/FileIo.h"
#include "base/TextCodec.h"
#include "instrument/SizeText.h"
#include "link/SerialPort.h"
#include "res/ErrorText.h"
#include "res/StringTable.h"
#include "res/SystemError.h"

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <unistd.h>

namespace marvex
{

std::atomic<bool> g_bCancelRequested{false};
std::atomic<int> g_nSignalReceived{0};

namespace
{

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void OnInterrupt(int signal)
{
    // The first signal ends the run through its normal path: the instrument's
    // file closed, the cache emptied, the port given back. A second one ends
    // it at once, but never with the port left locked for the next run.
    int none = 0;
    g_nSignalReceived.compare_exchange_strong(none, signal);
    if (g_bCancelRequested.exchange(true))
    {
        CSerialPort::ReleaseForExit();
        ::_exit(128 + signal);
    }
}

} // namespace

void InstallCancelHandler()
{
    struct sigaction action
    {
    };
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    for (const int signal : kSignals)
        sigaddset(&action.sa_mask, signal);
    for (const int signal : kSignals)
    {
        // A signal the caller ignores (nohup, a background job) stays ignored.
        struct sigaction old
        {
        };
        if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        sigaction(signal, &action, nullptr);
    }
}

CCliUi::CCliUi(bool force, char16_t decimalSeparator)
    : m_bForce(force), m_decimalSeparator(decimalSeparator),
      m_bTerminal(::isatty(STDERR_FILENO) == 1)
{
}

void CCliUi::Error(const std::string& text)
{
    std::fflush(stdout);
    std::fprintf(stderr, "marvex-cli: %s\n", text.c_str());
}

bool CCliUi::FlushOutput()
{
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    Error("стандартный вывод: " + SystemErrorText(errno));
    return false;
}

bool CCliUi::CheckLocalTarget(const std::filesystem::path& target, bool force)
{
    namespace fs = std::filesystem;
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
    {
        Error(ToUtf8(FormatString(IDS_TARGET_FOLDER_MISSING,
                                  {FromUtf8(folder.string()), FromUtf8(target.string())})));
        return false;
    }
    marvex::Error error;
    if (!CanReplaceFile(target, error))
    {
        Error(ToUtf8(FormatError(error)));
        return false;
    }
    // Any entry of that name, a dangling symlink too, is the user's.
    if (!force && fs::exists(fs::symlink_status(target, ec)))
    {
        Error(ToUtf8(FormatString(IDS_TARGET_EXISTS, {FromUtf8(target.string())})));
        return false;
    }
    return true;
}

void CCliUi::BeginProgress(unsigned, std::u16string_view name, std::uint32_t lineCount)
{
    m_progressName = ToUtf8(name);
    m_nLineCount = lineCount;
    m_nLinePos = 0;
    m_start = std::chrono::steady_clock::now();
    m_lastDraw = {};
    Draw(false);
}

void CCliUi::SetPosition(std::uint32_t line)
{
    m_nLinePos = line;
    Draw(false);
}

void CCliUi::EndProgress()
{
    Draw(true);
}

void CCliUi::Draw(bool final)
{
    if (!m_bTerminal)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (!final && now - m_lastDraw < std::chrono::milliseconds(100))
        return;
    m_lastDraw = now;
    const TransferProgress progress{m_nLineCount, m_nLinePos};
    const double seconds = std::chrono::duration<double>(now - m_start).count();
    // The line being sent is not done yet.
    const double done = 128.0 * (m_nLinePos > 0 ? m_nLinePos - (final ? 0 : 1) : 0);
    const double rate = seconds > 0.05 ? done / seconds : 0.0;
    const unsigned width = 24;
    const unsigned filled = progress.Percent() * width / 100;
    std::fprintf(stderr, "\r%-12s [%s%s] %3u%%  %s  %.0f байт/с\033[K", m_progressName.c_str(),
                 std::string(filled, '#').c_str(), std::string(width - filled, '.').c_str(),
                 progress.Percent(), ToUtf8(progress.LineText()).c_str(), rate);
    if (final)
        std::fputc('\n', stderr);
    std::fflush(stderr);
}

void CCliUi::ShowMessage(MessageKind kind, std::u16string_view text)
{
    Error((kind == MessageKind::Warning ? "предупреждение: " : "") + ToUtf8(text));
}

bool CCliUi::AskYesNo(unsigned questionId, std::span<const MessageArg> inserts, bool)
{
    unsigned noteId = 0;
    if (questionId == IDS_UPLOAD_TAIL)
        noteId = IDS_UPLOAD_TAIL_NOTE;
    else if (questionId == IDS_UPLOAD_NUL)
        noteId = IDS_UPLOAD_NUL_NOTE;
    if (m_bForce)
    {
        // What the instrument will not get is still worth a word.
        if (noteId != 0)
            Error("предупреждение: " + ToUtf8(FormatString(noteId, inserts)));
        return true;
    }
    // Without -f the careful answer is no, and the user is told why.
    std::string line = ToUtf8(FormatString(noteId != 0 ? noteId : questionId, inserts));
    line += " Чтобы подтвердить, повторите команду с -f.";
    Error(line);
    return false;
}

} // namespace marvex
