#include "CliUi.h"

#include "instrument/SizeText.h"
#include "link/SerialPort.h"
#include "base/TextCodec.h"
#include "res/StringTable.h"

#include <csignal>
#include <cstdio>

#include <unistd.h>

namespace marvex
{

std::atomic<bool> g_bCancelRequested{false};

namespace
{

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void OnInterrupt(int signal)
{
    // The first signal ends the run through its normal path: the instrument's
    // file closed, the cache emptied, the port given back. A second one ends
    // it at once, but never with the port left locked for the next run.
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

CCliUi::CCliUi(bool force) : m_bForce(force), m_bTerminal(::isatty(STDERR_FILENO) == 1) {}

void CCliUi::Error(const std::string& text)
{
    std::fflush(stdout);
    std::fprintf(stderr, "marvex-cli: %s\n", text.c_str());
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

bool CCliUi::AskYesNo(unsigned questionId, std::u16string_view text, bool)
{
    if (m_bForce)
    {
        // A tail left behind is still worth a word.
        if (questionId == IDS_UPLOAD_TAIL || questionId == IDS_UPLOAD_NUL)
        {
            std::u16string warning(text);
            const std::size_t question = warning.rfind(u' ');
            Error("предупреждение: " + ToUtf8(warning.substr(0, question)));
        }
        return true;
    }
    // Without -f the careful answer is no, and the user is told why.
    std::string line = ToUtf8(text);
    if (questionId == IDS_REPLACE_FILE || questionId == IDS_UPLOAD_TAIL ||
        questionId == IDS_UPLOAD_NUL)
        line += " Чтобы подтвердить, повторите команду с -f.";
    Error(line);
    return false;
}

} // namespace marvex
