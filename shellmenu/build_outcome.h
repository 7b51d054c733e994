#pragma once

// How a step of building the item list ended: Failed leaves the list without
// a menu, OutOfMemory ends the build; a line left out is Done.
enum class Outcome { Done, Failed, OutOfMemory };
