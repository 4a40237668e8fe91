#pragma once

#include "instrument/FileManagerUi.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>

namespace marvex
{

// Set by Ctrl+C, SIGTERM or SIGHUP; the transfer loop reads it before each
// block and the listing before each entry.
extern std::atomic<bool> g_bCancelRequested;
// The first such signal's number, 0 while none came.
extern std::atomic<int> g_nSignalReceived;
// The first signal asks a transfer to stop between blocks; a second one ends
// the program at once, with the shell's status for that signal (130 for
// Ctrl+C).
void InstallCancelHandler();

// The terminal as the file manager's user interface: progress on standard
// error when it is a terminal, messages as one line each, questions answered
// by the -f option.
class CCliUi final : public IFileManagerUi
{
public:
    CCliUi(bool force, char16_t decimalSeparator);

    void SetMessageText(std::u16string_view text) override { m_statusText = text; }
    void BeginProgress(unsigned titleId, std::u16string_view name,
                       std::uint32_t lineCount) override;
    bool IsCancelled() override { return g_bCancelRequested.load(); }
    void SetPosition(std::uint32_t line) override;
    void EndProgress() override;
    void ShowMessage(MessageKind kind, std::u16string_view text) override;
    bool AskYesNo(unsigned questionId, std::span<const MessageArg> inserts,
                  bool defaultYes) override;
    char16_t DecimalSeparator() override { return m_decimalSeparator; }

    const std::u16string& StatusText() const { return m_statusText; }
    // Prints one error line: "marvex-cli: text".
    static void Error(const std::string& text);
    // Standard output written out; says why not.
    static bool FlushOutput();
    // Whether a local file may be written: its folder is there, it is no
    // device or folder, and it is not there at all unless force. Says why not.
    static bool CheckLocalTarget(const std::filesystem::path& target, bool force);

private:
    void Draw(bool final);

    bool m_bForce;
    char16_t m_decimalSeparator;
    bool m_bTerminal;
    std::u16string m_statusText;
    std::string m_progressName;
    std::uint32_t m_nLineCount = 0;
    std::uint32_t m_nLinePos = 0;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_lastDraw;
};

} // namespace marvex
