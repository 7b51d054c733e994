#pragma once

#include <string>
#include <vector>

namespace test_extension {

// The steps of a menu at which the extension can be asked to misbehave, as
// badly written handlers do: in QueryContextMenu, in drawing an owner-drawn
// entry (WM_DRAWITEM), or in InvokeCommand.
enum class FaultStep { Query, Draw, Invoke };

// An item named "crash-<step>..." makes that step fault with an access
// violation; one named "hang-<step>..." makes it never return. <step> is
// "query", "draw" or "invoke". Other names ask for nothing: the step returns.
void FaultIfAsked(const std::vector<std::wstring>& items, FaultStep step);

}  // namespace test_extension
