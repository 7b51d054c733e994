#pragma once

#include <string>
#include <vector>

namespace test_extension {

// The steps of a menu at which the extension can be asked to misbehave, as
// badly written handlers do: in QueryContextMenu, in drawing an owner-drawn
// entry (WM_DRAWITEM), or in InvokeCommand.
enum class FaultStep { Query, Draw, Invoke };

// An item named "crash-<step>..." makes that step fault with an access
// violation; one named "hang-<step>..." makes it never return; one named
// "slow-<step>..." makes it take kSlowStepMs (a long command that ends).
// <step> is "query", "draw" or "invoke". Other names ask for nothing: the
// step returns.
const unsigned kSlowStepMs = 2000;
void FaultIfAsked(const std::vector<std::wstring>& items, FaultStep step);

}  // namespace test_extension
