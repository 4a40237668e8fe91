#pragma once

#include "Archive.h"
#include "base/Status.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace marvex
{

class CDocument;

// A window that shows a document and is told when it changes.
class IDocumentView
{
public:
    virtual ~IDocumentView() = default;
    // sender is the view that caused the change (it may skip the update);
    // hint says what changed, 0 for everything.
    virtual void OnUpdate(IDocumentView* sender, long hint) = 0;
};

// A document: its file, its title, whether it has unsaved changes, and the
// views that show it. Subclasses read and write themselves in Serialize.
class CDocument
{
public:
    virtual ~CDocument() = default;

    const std::filesystem::path& GetPathName() const { return m_path; }
    void SetPathName(const std::filesystem::path& path);
    const std::u16string& GetTitle() const { return m_title; }
    void SetTitle(std::u16string title) { m_title = std::move(title); }
    bool IsModified() const { return m_bModified; }
    // Tells the observer when the flag turns.
    void SetModifiedFlag(bool modified = true);
    // The one party told when the modified flag turns (the windows, which
    // mark a changed table in their titles); empty for none.
    void SetModifiedObserver(std::function<void()> observer)
    {
        m_onModifiedChanged = std::move(observer);
    }

    void AddView(IDocumentView* view);
    void RemoveView(IDocumentView* view);
    const std::vector<IDocumentView*>& GetViews() const { return m_views; }
    void UpdateAllViews(IDocumentView* sender, long hint = 0);

    // Each returns false on failure and then says why in error.
    virtual bool OnNewDocument();
    virtual bool OnOpenDocument(const std::filesystem::path& path, Error& error);
    // Writes beside the target and renames, so a failed save leaves the old file.
    virtual bool OnSaveDocument(const std::filesystem::path& path, Error& error);
    virtual void DeleteContents() {}
    // Reads or writes the whole document; false when it cannot.
    virtual bool Serialize(CArchive& archive) = 0;

protected:
    // Set by Serialize for a failure of its own, kept apart from file errors.
    Error m_serializeError;

private:
    // Why Serialize failed: the archive's system error, or its own reason.
    Error SerializeFailure(const CArchive& archive, const std::filesystem::path& path) const;

    std::filesystem::path m_path;
    std::u16string m_title;
    bool m_bModified = false;
    std::function<void()> m_onModifiedChanged;
    std::vector<IDocumentView*> m_views;
};

} // namespace marvex
