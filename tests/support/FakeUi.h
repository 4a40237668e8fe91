/*
 * Test doubles for a settings profile and a file-manager UI. CMemoryProfile keeps strings and ints
 * in two separate maps under "section/entry" keys, so a string and an int stored under the same
 * names never see each other. CRecordingUi appends the arguments of each call to public vectors
 * for a test to inspect afterwards. It answers cancel checks, questions and the link settings
 * sheet from fields the test sets beforehand. BeginProgress and EndProgress move one counter up
 * and down.
 */
#pragma once

#include "instrument/FileManagerUi.h"
#include "instrument/Profile.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace marvex::test
{

// Settings kept in memory, keyed "section/entry".
class CMemoryProfile final : public IProfile
{
public:
    std::map<std::string, std::string> strings;
    std::map<std::string, int> ints;

    // Key("a", "b") gives "a/b". Because sections and entries are joined plainly, ("a/b", "c") and
    // ("a", "b/c") both map to "a/b/c".
    static std::string Key(std::string_view section, std::string_view entry)
    {
        return std::string(section) + "/" + std::string(entry);
    }
    std::string GetProfileString(std::string_view section, std::string_view entry,
                                 std::string_view defaultValue) override
    {
        // A missing key returns the default without storing it, so later reads still see no entry.
        const auto it = strings.find(Key(section, entry));
        return it == strings.end() ? std::string(defaultValue) : it->second;
    }
    int GetProfileInt(std::string_view section, std::string_view entry, int defaultValue) override
    {
        const auto it = ints.find(Key(section, entry));
        return it == ints.end() ? defaultValue : it->second;
    }
    bool WriteProfileString(std::string_view section, std::string_view entry,
                            std::string_view value) override
    {
        // Overwrites any earlier value under the same key and always reports success.
        strings[Key(section, entry)] = value;
        return true;
    }
    bool WriteProfileInt(std::string_view section, std::string_view entry, int value) override
    {
        ints[Key(section, entry)] = value;
        return true;
    }
};

// Records what the file manager shows and answers its questions as told.
class CRecordingUi final : public IFileManagerUi
{
public:
    std::vector<InstrumentDirEntry> items;
    std::vector<std::u16string> statusTexts;
    std::vector<std::pair<MessageKind, std::u16string>> messages;
    std::vector<unsigned> questions;
    std::vector<std::u16string> questionTexts;
    std::vector<std::uint32_t> positions;
    std::vector<std::uint32_t> lineCounts;
    // Raised by BeginProgress and lowered by EndProgress, so balanced calls leave it at 0.
    int progressOpen = 0;
    bool answer = true;
    std::uint32_t cancelAtLine = 0; // 0: never
    int settingsSheets = 0;
    LinkSettings sheetResult;
    bool sheetOk = false;
    std::function<void(std::uint32_t line)> onPump; // runs between blocks

    void DeleteAllItems() override { items.clear(); }
    void AddFileItem(const InstrumentDirEntry& entry) override { items.push_back(entry); }
    void SetMessageText(std::u16string_view text) override { statusTexts.emplace_back(text); }
    void BeginProgress(unsigned, std::u16string_view, std::uint32_t lineCount) override
    {
        ++progressOpen;
        lineCounts.push_back(lineCount);
    }
    bool IsCancelled() override
    {
        // Cancels only once the last reported position has reached cancelAtLine. For example, with
        // cancelAtLine 5 and positions {2, 5} it returns true. Before any SetPosition it returns
        // false.
        return cancelAtLine != 0 && !positions.empty() && positions.back() >= cancelAtLine;
    }
    void SetPosition(std::uint32_t line) override { positions.push_back(line); }
    void EndProgress() override { --progressOpen; }
    void PumpWaitingMessages() override
    {
        // Passes the last reported position, or 0 when none has been reported yet.
        if (onPump)
            onPump(positions.empty() ? 0 : positions.back());
    }
    bool EditLinkSettings(LinkSettings& settings) override
    {
        ++settingsSheets;
        // Only when sheetOk is true are the caller's settings replaced by sheetResult; otherwise
        // they are left as they were and false is returned.
        if (sheetOk)
            settings = sheetResult;
        return sheetOk;
    }
    void ShowMessage(MessageKind kind, std::u16string_view text) override
    {
        messages.emplace_back(kind, std::u16string(text));
    }
    bool AskYesNo(unsigned questionId, std::span<const MessageArg> inserts, bool) override
    {
        // The trailing bool is ignored, and every question gets the same answer; the formatted
        // text is kept so a test can check the inserts.
        questions.push_back(questionId);
        questionTexts.push_back(FormatString(questionId, inserts));
        return answer;
    }
};

} // namespace marvex::test
