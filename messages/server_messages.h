#pragma once

// The messages between the plug-in (the client) and the menu server, as they
// cross the pipes: each is a header of four 32-bit little-endian words (a
// mark, the kind, the request's identifier, the size of what follows) and
// that many bytes. Both ends are built from this code, a 32-bit one and a
// 64-bit one, so every field has a fixed width and no pointer crosses.
//
// The server reads what a process sent it: every size is bounded before
// anything is allocated, and a request that is not exactly as described here
// is refused whole.

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace server_messages {

const uint32_t kMark = 0x314D5351;  // "QSM1"

enum Kind : uint32_t {
    kMenuRequest = 1,  // client to server: show the Explorer menu for these files
    kMenuReady = 2,    // server to client: the menu is built and about to show, with its entry count
    kNoMenu = 3,       // server to client: no menu for this request (the click is the client's)
    kRefused = 4,      // server to client: the request was malformed
    kMenuDone = 5,     // server to client: the menu closed; what was chosen and the command's result
    kServerReady = 6,  // server to client, once, id 0: a thread with OLE and the desktop waits for requests
};

struct Header {
    uint32_t mark;
    uint32_t kind;
    uint32_t id;
    uint32_t size;
};
const size_t kHeaderBytes = 16;

// The bounds of a request: as many attachments as one menu can sensibly
// hold, each a full path of at most Windows' 32,767 characters, and the
// whole at most kMaxRequestBytes.
const uint32_t kMaxPaths = 4096;
const uint32_t kMaxPathChars = 32767;
const uint32_t kMaxRequestBytes = 4u << 20;

// The keys that the click was made with.
enum Keys : uint32_t {
    kShift = 1,
    kControl = 2,
    kExtendedVerbs = 4,  // Ctrl+Shift held: the menu with the extended verbs, as Explorer's
};

// The header at the start of bytes (kHeaderBytes of them).
Header DecodeHeader(const uint8_t* bytes);

// Whether a header is one that its receiver can take: the mark, a kind that
// goes this way, and a size within the kind's bound. forServer: the receiver
// is the server.
bool HeaderIsValid(const Header& header, bool forServer);

// A request for one menu, as the client fills it and the server decodes it.
struct MenuRequest {
    uint32_t id;
    uint64_t deadline;            // GetTickCount64 after which the menu must not come up any more
    uint32_t keys;                // Keys
    POINT point;                  // the click, in the client's screen coordinates
    RECT ownerRect;               // the client's window over which the menu's owner is placed
    uint64_t clientWindow;        // the window that gets the foreground back
    int32_t dpiAwareness;         // the client thread's DPI_AWARENESS, -1 when Windows tells none
    uint32_t pathCount;           // at least 1
    const wchar_t* const* paths;  // pathCount full paths, each ended by a NUL
};

// One encoded message, header included.
struct Message {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
};

// The request as it crosses the pipe; false when memory ran out or the
// request exceeds the bounds above.
bool EncodeMenuRequest(const MenuRequest& request, Message* out);

// A decoded request and the storage of its paths.
struct DecodedRequest {
    MenuRequest request = {};
    std::unique_ptr<wchar_t[]> text;
    std::unique_ptr<const wchar_t*[]> paths;
};

// Decodes the payload of a kMenuRequest (size bytes after the header, whose
// id is given). Null when it is well formed; else why it is not, in words
// for the trace line.
const char* DecodeMenuRequest(uint32_t id, const uint8_t* payload, size_t size, DecodedRequest* out);

// Whether a path is a full one: a drive ("C:\") or a network share
// ("\\server\share\"), never one of the device namespace ("\\?\", "\\.\").
bool IsFullPath(const wchar_t* path, size_t length);

// The server's answers, all of one size: kMenuReady carries the entry count
// in value and the menu's owner window (the server's) in window, kMenuDone
// the chosen command's identifier (0 for none) in value and its HRESULT in
// result; the others carry zeros.
struct Answer {
    uint32_t kind;
    uint32_t id;
    uint32_t value;
    int32_t result;
    uint64_t window;
};
const size_t kAnswerBytes = kHeaderBytes + 16;

// Posted by the server to the client's window once a menu has left the
// screen and the foreground is back with the client (wParam: the request's
// id), so that the client's thread puts the keyboard focus back where the
// click found it. A registered message: the same number in both processes.
const wchar_t kMenuClosedMessage[] = L"Quillobrante.MenuClosed";
void EncodeAnswer(const Answer& answer, uint8_t (&out)[kAnswerBytes]);
// False when the bytes are not an answer to the client.
bool DecodeAnswer(const uint8_t (&in)[kAnswerBytes], Answer* out);

// An anonymous pipe cannot be waited on: beside the pipes the client hands the
// server an event of its own, which the server sets after each answer it
// writes, so that the client's wait ends as the answer comes. The server's
// command line names the inherited handle's value after this switch, in
// hexadecimal: "quillobrante64.exe" --answer-event 1a4
const wchar_t kAnswerEventSwitch[] = L"--answer-event";
// The switch and the handle's value, for the end of a command line; false
// when it does not fit into size characters with its terminating null.
bool FormatAnswerEvent(HANDLE event, wchar_t* out, size_t size);
// The handle that a command line names after the switch, or null when it
// names none or anything but hexadecimal digits follows it.
HANDLE AnswerEventOf(const wchar_t* commandLine);

}  // namespace server_messages
