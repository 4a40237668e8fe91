#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace marvex
{

// What an update handler says about one command: enabled, checked, text.
class CCmdUI
{
public:
    explicit CCmdUI(unsigned id) : m_nID(id) {}

    void Enable(bool enable = true)
    {
        m_bEnabled = enable;
        m_bEnableChanged = true;
    }
    void SetCheck(bool check = true) { m_check = check; }
    void SetText(const QString& text) { m_text = text; }
    // For menu entries that come and go, such as the recently used files.
    void SetVisible(bool visible) { m_visible = visible; }
    // Lets the next target in the route decide.
    void ContinueRouting() { m_bContinueRouting = true; }

    const unsigned m_nID;
    bool m_bEnabled = false;
    bool m_bEnableChanged = false;
    bool m_bContinueRouting = false;
    std::optional<bool> m_check;
    std::optional<QString> m_text;
    std::optional<bool> m_visible;
};

// An object that handles commands: a table of command and update handlers,
// asked in route order (active view, its frame, the main frame, the
// application). A command that no target handles is shown disabled.
class CCmdTarget
{
public:
    virtual ~CCmdTarget() = default;

    // True when a handler took the command.
    bool OnCmdMsg(unsigned id);
    // True when an update handler decided (and did not pass it on).
    bool OnUpdateCmdMsg(CCmdUI& cmdUI);
    bool HasCommandHandler(unsigned id) const;

protected:
    void OnCommand(unsigned id, std::function<void()> handler);
    void OnCommandRange(unsigned first, unsigned last, std::function<void(unsigned)> handler);
    void OnUpdate(unsigned id, std::function<void(CCmdUI&)> handler);
    void OnUpdateRange(unsigned first, unsigned last, std::function<void(CCmdUI&)> handler);

private:
    struct CommandEntry
    {
        unsigned first;
        unsigned last;
        std::function<void(unsigned)> handler;
    };
    struct UpdateEntry
    {
        unsigned first;
        unsigned last;
        std::function<void(CCmdUI&)> handler;
    };
    std::vector<CommandEntry> m_commands;
    std::vector<UpdateEntry> m_updates;
};

} // namespace marvex
