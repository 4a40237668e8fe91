/*
 * Holds a document's modified flag with its change callback, its path and title, and the views it
 * notifies. Opening and saving pass a CArchive to Serialize; saving goes through ReplaceFile, so a
 * failed save leaves the old file whole.
 */
#include "Document.h"

#include "base/FileIo.h"
#include "base/TextCodec.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace marvex
{
namespace fs = std::filesystem;

Error CDocument::SerializeFailure(const CArchive& archive, const fs::path& path) const
{
    // An I/O failure recorded by the archive wins. Otherwise the reason is whatever Serialize
    // stored in m_serializeError, or InvalidInput when it stored none.
    if (archive.GetError() != 0)
        return FileError(archive.GetError(), path.string());
    Error error = m_serializeError;
    if (error.Ok())
        error.status = Status::InvalidInput;
    error.subject = Subject::File;
    error.object = path.string();
    return error;
}

void CDocument::SetModifiedFlag(bool modified)
{
    if (m_bModified == modified)
        return;
    m_bModified = modified;
    if (m_onModifiedChanged)
        m_onModifiedChanged();
}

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
    // The flag is set directly, so m_onModifiedChanged is not called here.
    m_bModified = false;
    m_path.clear();
    return true;
}

bool CDocument::OnOpenDocument(const fs::path& path, Error& error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        error = FileError(errno, path.string());
        return false;
    }
    // Contents are cleared only after the open succeeds, so a file that cannot be opened leaves
    // the document as it was.
    DeleteContents();
    m_serializeError = {};
    bool ok = false;
    {
        // Scoped so the archive is destroyed before the descriptor is closed.
        CArchive archive(fd, CArchive::Mode::Load);
        ok = Serialize(archive) && archive.GetError() == 0;
        if (!ok)
            error = SerializeFailure(archive, path);
    }
    ::close(fd);
    if (!ok)
    {
        // Serialize may have loaded part of the file, so that part is cleared; the path is left as
        // it was.
        DeleteContents();
        return false;
    }
    SetPathName(path);
    m_bModified = false;
    return true;
}

bool CDocument::OnSaveDocument(const fs::path& path, Error& error)
{
    m_serializeError = {};
    const bool ok = ReplaceFile(
        path,
        [&](int fd) {
        CArchive archive(fd, CArchive::Mode::Store);
        // Flush is called here so the buffered bytes reach fd before the temporary file is
        // renamed, and so a write failure is reported.
        if (Serialize(archive) && archive.Flush())
            return true;
        error = SerializeFailure(archive, path);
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
