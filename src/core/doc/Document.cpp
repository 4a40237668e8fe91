#include "Document.h"

#include "link/TextCodec.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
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
        error = std::strerror(errno);
        return false;
    }
    DeleteContents();
    m_serializeError.clear();
    bool ok = false;
    {
        CArchive archive(fd, CArchive::Mode::Load);
        ok = Serialize(archive) && archive.GetError() == 0;
        if (!ok)
            error = archive.GetError() != 0 ? std::strerror(archive.GetError()) : m_serializeError;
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
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::string temp = (folder / ("." + path.filename().string() + ".marvex-XXXXXX")).string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
    {
        error = std::strerror(errno);
        return false;
    }
    struct stat st{};
    mode_t mode = 0;
    if (::stat(path.c_str(), &st) == 0)
        mode = st.st_mode & 07777;
    else
    {
        mode = ::umask(0);
        ::umask(mode);
        mode = 0666 & ~mode;
    }
    m_serializeError.clear();
    bool ok = false;
    {
        CArchive archive(fd, CArchive::Mode::Store);
        ok = Serialize(archive) && archive.Flush();
        if (!ok)
            error = archive.GetError() != 0 ? std::strerror(archive.GetError()) : m_serializeError;
    }
    if (ok && (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0))
    {
        ok = false;
        error = std::strerror(errno);
    }
    ::close(fd);
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0)
    {
        ok = false;
        error = std::strerror(errno);
    }
    if (!ok)
    {
        ::unlink(temp.c_str());
        return false;
    }
    SetPathName(path);
    m_bModified = false;
    return true;
}

} // namespace marvex
