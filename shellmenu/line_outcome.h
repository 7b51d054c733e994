#pragma once

// How reading one of the host's lines into the item list ended (the first
// line's folder, each line's file): Failed leaves the list without a menu,
// OutOfMemory ends the build; a line left out is Done.
enum class LineOutcome { Done, Failed, OutOfMemory };
