#pragma once

#include "res/StringTable.h"
#include "text/QtText.h"

#include <QString>

#include <initializer_list>

namespace marvex
{

// The desktop program's texts by id: its own table first (menus' prompts,
// bar titles, the idle message), then the core's.
QString AppString(unsigned id);
// The part of a command's text before the line break, shown in the status bar.
QString PromptText(unsigned id);
// The part after the line break, the tooltip; empty when there is none.
QString ToolTipText(unsigned id);
// A text of the table with its message-format inserts filled in.
QString FormatAppString(unsigned id, std::initializer_list<MessageArg> args);

// The substrings of a document string, in the order the platform kept them.
enum DocStringIndex
{
    kWindowTitle,
    kDocName,
    kFileNewName,
    kFilterName,
    kFilterExt,
    kRegFileTypeId,
    kRegFileTypeName,
};
QString DocString(unsigned id, DocStringIndex index);


} // namespace marvex
