#pragma once

#include "link/InstrumentLink.h"
#include "res/StringTable.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace marvex
{

enum class MessageKind
{
    Error,
    Warning,
};

// What the file manager asks of the user interface: the file list pane, the
// status line, the transfer progress with its cancel, the message pump, the
// settings sheet and message boxes. The desktop program, the command-line
// tool and the tests each supply their own; every part may be left out.
class IFileManagerUi
{
public:
    virtual ~IFileManagerUi() = default;

    virtual void DeleteAllItems() {}
    virtual void AddFileItem(const InstrumentDirEntry& /*entry*/) {}
    virtual void SetMessageText(std::u16string_view /*text*/) {}

    // One transfer: begin, then per block IsCancelled and SetPosition, then
    // end. A directory listing asks IsCancelled before each entry.
    virtual void BeginProgress(unsigned /*titleId*/, std::u16string_view /*name*/,
                               std::uint32_t /*lineCount*/)
    {
    }
    virtual bool IsCancelled() { return false; }
    virtual void SetPosition(std::uint32_t /*line*/) {}
    virtual void EndProgress() {}
    // Lets the user interface run between blocks.
    virtual void PumpWaitingMessages() {}

    // The link settings sheet; true when the user closed it with OK.
    virtual bool EditLinkSettings(LinkSettings& /*settings*/) { return false; }

    virtual void ShowMessage(MessageKind /*kind*/, std::u16string_view /*text*/) {}
    // A yes/no question: the string id of its text and the text's inserts,
    // so that a front end may word it its own way; defaultYes is the
    // designed default.
    virtual bool AskYesNo(unsigned /*questionId*/, std::span<const MessageArg> /*inserts*/,
                          bool defaultYes)
    {
        return defaultYes;
    }
    // The decimal separator of the user's locale, for size texts.
    virtual char16_t DecimalSeparator() { return u'.'; }
};

} // namespace marvex
