/*
 * Turns a string-table message's inserts, UTF-8 texts or numbers, into the UTF-16 arguments the
 * formatter takes, and returns the formatted message as UTF-8.
 */
#include "PointsText.h"

#include "base/TextCodec.h"
#include "res/StringTable.h"

#include <vector>

namespace marvex
{

std::string PointsText(unsigned id, std::initializer_list<PointsArg> args)
{
    // The inserts' UTF-16 is kept until the text is made.
    std::vector<std::u16string> texts;
    // Reserving keeps texts from reallocating while it grows, so each view pushed into wide keeps
    // pointing at a live string.
    texts.reserve(args.size());
    std::vector<MessageArg> wide;
    wide.reserve(args.size());
    for (const PointsArg& arg : args)
    {
        if (const auto* text = std::get_if<std::string_view>(&arg))
        {
            texts.push_back(FromUtf8(*text));
            wide.emplace_back(std::u16string_view(texts.back()));
        }
        else
            wide.emplace_back(std::get<unsigned long long>(arg));
    }
    return ToUtf8(FormatString(id, std::span<const MessageArg>(wide)));
}

} // namespace marvex
