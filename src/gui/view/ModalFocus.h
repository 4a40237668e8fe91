#pragma once

namespace marvex
{

// When a modal dialog closes, the window that owns it becomes active again
// and its keyboard focus comes back where it was. Window managers often do
// this, but not all, and an X server without one does not: the keys then
// reach no window until the user clicks. Installed once for the whole
// application; later calls do nothing.
void KeepFocusAfterModalDialogs();

} // namespace marvex
