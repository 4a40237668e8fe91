/*
 * Finds handlers by a linear search over ranges kept in the order they were registered, so where
 * ranges overlap the one registered first wins. A single id is stored as a range of one. For
 * updates, the result tells whether the route may stop at this target.
 */
#include "CmdTarget.h"

namespace marvex
{

bool CCmdTarget::OnCmdMsg(unsigned id)
{
    for (const CommandEntry& entry : m_commands)
        if (id >= entry.first && id <= entry.last)
        {
            entry.handler(id);
            return true;
        }
    return false;
}

bool CCmdTarget::OnUpdateCmdMsg(CCmdUI& cmdUI)
{
    for (const UpdateEntry& entry : m_updates)
        if (cmdUI.m_nID >= entry.first && cmdUI.m_nID <= entry.last)
        {
            // Cleared before the call so that a handler that says nothing decides. Only a call to
            // ContinueRouting inside the handler makes the result false and passes the command on.
            cmdUI.m_bContinueRouting = false;
            entry.handler(cmdUI);
            return !cmdUI.m_bContinueRouting;
        }
    return false;
}

bool CCmdTarget::HasCommandHandler(unsigned id) const
{
    for (const CommandEntry& entry : m_commands)
        if (id >= entry.first && id <= entry.last)
            return true;
    return false;
}

void CCmdTarget::OnCommand(unsigned id, std::function<void()> handler)
{
    m_commands.push_back({id, id, [h = std::move(handler)](unsigned) { h(); }});
}

void CCmdTarget::OnCommandRange(unsigned first, unsigned last,
                                std::function<void(unsigned)> handler)
{
    m_commands.push_back({first, last, std::move(handler)});
}

void CCmdTarget::OnUpdate(unsigned id, std::function<void(CCmdUI&)> handler)
{
    m_updates.push_back({id, id, std::move(handler)});
}

void CCmdTarget::OnUpdateRange(unsigned first, unsigned last,
                               std::function<void(CCmdUI&)> handler)
{
    m_updates.push_back({first, last, std::move(handler)});
}

} // namespace marvex
