#include "Document.h"

#include "base/FileIo.h"
#include "base/TextCodec.h"
#include "res/SystemError.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace marvex
{
namespace fs = std::filesystem;

void CDocument::SetPathName(const fs::path& path)
{
    m_path = path;
    m_title = FromUtf8(path.filename().string());
}

void CDocument::AddView(IDocumentView* view)
{
    if (std::find(m_views.begin(), m_views.end(), view) == m_views.end())
        m_views.push_back(view);
}

void CDocument::RemoveView(IDocumentView* view)
{
    m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
}

void CDocument::UpdateAllViews(IDocumentView* sender, long hint)
{
    for (IDocumentView* view : m_views)
        if (view != sender)
            view->OnUpdate(sender, hint);
}

bool CDocument::OnNewDocument()
{
    DeleteContents();
    m_bModified = false;
    m_path.clear();
    return true;
}

bool CDocument::OnOpenDocument(const fs::path& path, std::string& error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        error = SystemErrorText(errno);
        return false;
    }
    DeleteContents();
    m_serializeError.clear();
    bool ok = false;
    {
        CArchive archive(fd, CArchive::Mode::Load);
        ok = Serialize(archive) && archive.GetError() == 0;
        if (!ok)
            error =
                archive.GetError() != 0 ? SystemErrorText(archive.GetError()) : m_serializeError;
    }
    ::close(fd);
    if (!ok)
    {
        DeleteContents();
        return false;
    }
    SetPathName(path);
    m_bModified = false;
    return true;
}

bool CDocument::OnSaveDocument(const fs::path& path, std::string& error)
{
    m_serializeError.clear();
    const bool ok = ReplaceFile(
        path,
        [&](int fd) {
        CArchive archive(fd, CArchive::Mode::Store);
        if (Serialize(archive) && archive.Flush())
            return true;
        error = archive.GetError() != 0 ? SystemErrorText(archive.GetError()) : m_serializeError;
        return false;
        },
        error);
    if (!ok)
        return false;
    SetPathName(path);
    m_bModified = false;
    return true;
}

} // namespace marvex
