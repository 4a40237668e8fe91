#include "BackupCommand.h"

#include "CliUi.h"
#include "base/TextCodec.h"
#include "instrument/FileManager.h"
#include "instrument/InstrumentBackup.h"
#include "res/StringTable.h"

#include <cstdio>
#include <string>

namespace marvex
{
namespace
{

// The terminal while the backup runs: one progress line for the whole copy
// (file i of n, the lines of all files), and nothing else until the end,
// where the report says file by file what the file manager would have said.
class CBackupTerminal final : public IFileManagerUi, public IBackupProgress
{
public:
    CBackupTerminal() : m_line(false, u'.') {}

    // The file manager's side.
    void BeginProgress(unsigned, std::u16string_view, std::uint32_t) override
    {
        m_bDrawn = true;
        m_line.BeginProgress(IDS_BACKUP_TITLE, m_name, m_file.linesTotal);
        m_line.SetPosition(m_file.linesBefore);
    }
    void SetPosition(std::uint32_t line) override { m_line.SetPosition(m_file.linesBefore + line); }
    bool IsCancelled() override { return g_bCancelRequested.load(); }

    // The backup's side.
    void OnFile(const BackupFileProgress& file) override
    {
        m_file = file;
        m_name = FromUtf8(std::to_string(file.index) + "/" + std::to_string(file.count) + " " +
                          file.relativePath);
    }

    void End()
    {
        if (m_bDrawn)
            m_line.EndProgress();
    }

private:
    CCliUi m_line;
    BackupFileProgress m_file;
    std::u16string m_name;
    bool m_bDrawn = false;
};

} // namespace

int BackupAll(CFileManager& fm, const std::filesystem::path& dest, StorageArea userArea)
{
    CBackupTerminal terminal;
    IFileManagerUi* const previous = fm.GetUi();
    fm.SetUi(&terminal);
    BackupRequest request;
    request.parent = dest;
    request.userArea = userArea;
    const BackupReport report = BackupInstrument(fm, request, &terminal);
    terminal.End();
    // The terminal above is gone with this function.
    fm.SetUi(previous);
    // The folder alone on standard output, for a script to take up.
    if (!report.folder.empty())
    {
        std::printf("%s\n", report.folder.c_str());
        if (!CCliUi::FlushOutput())
            return 1;
    }
    for (const std::u16string& note : report.notes)
        CCliUi::Error("предупреждение: " + ToUtf8(note));
    for (const std::u16string& failure : report.failures)
        CCliUi::Error(ToUtf8(failure));
    std::fprintf(stderr, "%s\n", ToUtf8(report.Summary()).c_str());
    return report.Succeeded() ? 0 : 1;
}

} // namespace marvex
