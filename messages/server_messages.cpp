/*
 * Packs and unpacks the messages that client and server exchange: a header of four 32-bit fields
 * (mark, kind, id, payload size), then the payload of a menu request or an answer. Numbers go
 * through the Put and Get helpers, lowest byte first, so encoder and decoder must agree on every
 * offset. A receiver checks the header with HeaderIsValid before it relies on the size, then
 * decodes the payload. The last two functions carry an event handle as text on a command line.
 */
#include "server_messages.h"

#include <cstring>
#include <cwchar>
#include <new>

namespace server_messages {
namespace {

// The request's fixed fields, before its paths: the deadline, the keys, the
// point, the owner's rectangle, the client's window, the DPI awareness and
// the path count.
const size_t kFixedBytes = 52;

// Lowest byte first, whatever the alignment of at: 0x01020304 is stored as 04 03 02 01.
void Put32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}
void Put64(uint8_t* at, uint64_t value) {
    Put32(at, static_cast<uint32_t>(value));
    Put32(at + 4, static_cast<uint32_t>(value >> 32));
}
uint32_t Get32(const uint8_t* at) {
    uint32_t value = 0;
    // Widened to unsigned before the shift: a byte of 0x80 or more, shifted by 24 as a plain int,
    // would run into the sign bit.
    for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(at[i]) << (8 * i);
    return value;
}
uint64_t Get64(const uint8_t* at) {
    return Get32(at) | (static_cast<uint64_t>(Get32(at + 4)) << 32);
}

// The size field counts the payload alone, without the header.
void PutHeader(uint8_t* at, uint32_t kind, uint32_t id, uint32_t size) {
    Put32(at, kMark);
    Put32(at + 4, kind);
    Put32(at + 8, id);
    Put32(at + 12, size);
}

bool IsDriveLetter(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

}  // namespace

Header DecodeHeader(const uint8_t* bytes) {
    return {Get32(bytes), Get32(bytes + 4), Get32(bytes + 8), Get32(bytes + 12)};
}

// The direction decides which kinds pass: the server takes requests only, the client answers only.
// For a request the upper bound matters before any payload is read, as the reader allocates as
// many bytes as the header says.
bool HeaderIsValid(const Header& header, bool forServer) {
    if (header.mark != kMark) return false;
    if (forServer) return header.kind == kMenuRequest && header.size >= kFixedBytes && header.size <= kMaxRequestBytes;
    switch (header.kind) {
        case kMenuReady:
        case kNoMenu:
        case kRefused:
        case kMenuDone:
        case kServerReady:
            return header.size == kAnswerBytes - kHeaderBytes;
        default:
            return false;
    }
}

// "C:\a" and "\\server\share" pass; "C:a", "\a" and "\\?\C:\a" do not.
bool IsFullPath(const wchar_t* path, size_t length) {
    if (length >= 3 && IsDriveLetter(path[0]) && path[1] == L':' && path[2] == L'\\') return true;
    // A share: "\\server\...", where the server's name is neither "?" nor "."
    // (the device namespace) nor empty.
    if (length < 3 || path[0] != L'\\' || path[1] != L'\\') return false;
    if (path[2] == L'\\' || path[2] == L'/') return false;
    // "?" or "." counts as the device namespace only when it is the whole name, so "\\.x\a"
    // passes. The length is tested first so that path[3] is not read past the given length.
    const bool device = (path[2] == L'?' || path[2] == L'.') && (length == 3 || path[3] == L'\\' || path[3] == L'/');
    return !device;
}

// Works in two passes over the paths: the first checks and adds up the size, the second writes
// into a buffer of exactly that size. A request that fails the checks leaves out untouched.
bool EncodeMenuRequest(const MenuRequest& request, Message* out) {
    if (request.pathCount == 0 || request.pathCount > kMaxPaths) return false;
    size_t payload = kFixedBytes;
    for (uint32_t i = 0; i < request.pathCount; ++i) {
        const size_t length = wcslen(request.paths[i]);
        if (length == 0 || length > kMaxPathChars) return false;
        // A path takes a 4-byte length and two bytes per character, with no terminator: "C:\a"
        // takes 12 bytes.
        payload += 4 + 2 * length;
        if (payload > kMaxRequestBytes) return false;
    }
    out->bytes.reset(new (std::nothrow) uint8_t[kHeaderBytes + payload]);
    if (!out->bytes) return false;
    out->size = kHeaderBytes + payload;
    uint8_t* at = out->bytes.get();
    PutHeader(at, kMenuRequest, request.id, static_cast<uint32_t>(payload));
    at += kHeaderBytes;
    Put64(at, request.deadline);
    Put32(at + 8, request.keys);
    Put32(at + 12, static_cast<uint32_t>(request.point.x));
    Put32(at + 16, static_cast<uint32_t>(request.point.y));
    Put32(at + 20, static_cast<uint32_t>(request.ownerRect.left));
    Put32(at + 24, static_cast<uint32_t>(request.ownerRect.top));
    Put32(at + 28, static_cast<uint32_t>(request.ownerRect.right));
    Put32(at + 32, static_cast<uint32_t>(request.ownerRect.bottom));
    Put64(at + 36, request.clientWindow);
    Put32(at + 44, static_cast<uint32_t>(request.dpiAwareness));
    Put32(at + 48, request.pathCount);
    at += kFixedBytes;
    for (uint32_t i = 0; i < request.pathCount; ++i) {
        const size_t length = wcslen(request.paths[i]);
        Put32(at, static_cast<uint32_t>(length));
        at += 4;
        for (size_t c = 0; c < length; ++c, at += 2) {
            at[0] = static_cast<uint8_t>(request.paths[i][c]);
            at[1] = static_cast<uint8_t>(request.paths[i][c] >> 8);
        }
    }
    return true;
}

// Returns null on success, otherwise the reason for the refusal as text. After a refusal out may
// be partly filled and must not be served.
const char* DecodeMenuRequest(uint32_t id, const uint8_t* payload, size_t size, DecodedRequest* out) {
    if (size < kFixedBytes) return "shorter than its fixed fields";
    if (size > kMaxRequestBytes) return "larger than a request may be";
    MenuRequest& request = out->request;
    request = {};
    request.id = id;
    request.deadline = Get64(payload);
    request.keys = Get32(payload + 8);
    if ((request.keys & ~static_cast<uint32_t>(kShift | kControl | kExtendedVerbs)) != 0) return "unknown keys";
    request.point = {static_cast<LONG>(Get32(payload + 12)), static_cast<LONG>(Get32(payload + 16))};
    request.ownerRect = {static_cast<LONG>(Get32(payload + 20)), static_cast<LONG>(Get32(payload + 24)),
                         static_cast<LONG>(Get32(payload + 28)), static_cast<LONG>(Get32(payload + 32))};
    if (request.ownerRect.right < request.ownerRect.left || request.ownerRect.bottom < request.ownerRect.top) {
        return "an owner rectangle turned inside out";
    }
    request.clientWindow = Get64(payload + 36);
    request.dpiAwareness = static_cast<int32_t>(Get32(payload + 44));
    if (request.dpiAwareness < -1 || request.dpiAwareness > 2) return "an unknown DPI awareness";
    request.pathCount = Get32(payload + 48);
    if (request.pathCount == 0) return "no path";
    if (request.pathCount > kMaxPaths) return "more paths than a menu may have";

    // The paths' lengths first, so that the storage is allocated once and
    // only for what the bytes hold.
    size_t at = kFixedBytes;
    size_t chars = 0;
    // In this pass at never exceeds size, so size - at cannot wrap around.
    for (uint32_t i = 0; i < request.pathCount; ++i) {
        if (size - at < 4) return "a path's length cut off";
        const uint32_t length = Get32(payload + at);
        if (length == 0) return "an empty path";
        if (length > kMaxPathChars) return "a path longer than Windows allows";
        at += 4;
        // Halving what is left avoids multiplying an unchecked length: with 9 bytes left, a length
        // of 5 is refused because 9 / 2 is 4.
        if ((size - at) / 2 < length) return "a path cut off";
        at += 2 * static_cast<size_t>(length);
        // One more for the terminator that the stored copy gets: paths of 4 and 6 characters need
        // 12.
        chars += length + 1;
    }
    if (at != size) return "bytes after the last path";

    out->text.reset(new (std::nothrow) wchar_t[chars]);
    out->paths.reset(new (std::nothrow) const wchar_t*[request.pathCount]);
    if (!out->text || !out->paths) return "no memory for the paths";
    wchar_t* text = out->text.get();
    at = kFixedBytes;
    // Walks the same lengths again, which the first pass has already proved to lie within the
    // payload, so no bounds are checked here.
    for (uint32_t i = 0; i < request.pathCount; ++i) {
        const uint32_t length = Get32(payload + at);
        at += 4;
        out->paths[i] = text;
        for (uint32_t c = 0; c < length; ++c, at += 2) {
            const wchar_t unit = static_cast<wchar_t>(payload[at] | (payload[at + 1] << 8));
            // A NUL inside would make the path end earlier for whoever uses it than its stated
            // length says.
            if (unit == L'\0') return "a NUL inside a path";
            text[c] = unit;
        }
        text[length] = L'\0';
        if (!IsFullPath(text, length)) return "a path that is not a full one";
        text += length + 1;
    }
    // Points into storage that out owns, so the request is usable only as long as out lives.
    request.paths = out->paths.get();
    return nullptr;
}

// After the header come value at 0, result at 4 and window at 8; DecodeAnswer reads the same
// offsets.
void EncodeAnswer(const Answer& answer, uint8_t (&out)[kAnswerBytes]) {
    PutHeader(out, answer.kind, answer.id, kAnswerBytes - kHeaderBytes);
    Put32(out + kHeaderBytes, answer.value);
    Put32(out + kHeaderBytes + 4, static_cast<uint32_t>(answer.result));
    Put64(out + kHeaderBytes + 8, answer.window);
}

// When the header is not an answer's, out is left as it was.
bool DecodeAnswer(const uint8_t (&in)[kAnswerBytes], Answer* out) {
    const Header header = DecodeHeader(in);
    if (!HeaderIsValid(header, false)) return false;
    out->kind = header.kind;
    out->id = header.id;
    out->value = Get32(in + kHeaderBytes);
    out->result = static_cast<int32_t>(Get32(in + kHeaderBytes + 4));
    out->window = Get64(in + kHeaderBytes + 8);
    return true;
}

// The digits come out lowest first and are copied in reverse: 0x1a4 is collected as "4a1" and
// written as "1a4". The do loop gives a zero value its one digit.
bool FormatAnswerEvent(HANDLE event, wchar_t* out, size_t size) {
    const uintptr_t value = reinterpret_cast<uintptr_t>(event);
    wchar_t digits[2 * sizeof value + 1];
    size_t count = 0;
    uintptr_t rest = value;
    do {
        digits[count++] = L"0123456789abcdef"[rest & 0xF];
        rest >>= 4;
    } while (rest != 0);
    const size_t switchLength = sizeof kAnswerEventSwitch / sizeof(wchar_t) - 1;
    // size counts characters, and the two ones stand for the space and the terminator.
    if (switchLength + 1 + count + 1 > size) return false;
    std::memcpy(out, kAnswerEventSwitch, switchLength * sizeof(wchar_t));
    out[switchLength] = L' ';
    for (size_t i = 0; i < count; ++i) out[switchLength + 1 + i] = digits[count - 1 - i];
    out[switchLength + 1 + count] = L'\0';
    return true;
}

// Reads back what FormatAnswerEvent writes: the switch, one space, then lowercase hex digits up to
// a space or the end. Anything else gives null. The result is only a number turned into a handle;
// whether it is open in this process shows when the caller uses it.
HANDLE AnswerEventOf(const wchar_t* commandLine) {
    if (commandLine == nullptr) return nullptr;
    const wchar_t* at = wcsstr(commandLine, kAnswerEventSwitch);
    if (at == nullptr) return nullptr;
    const wchar_t* p = at + sizeof kAnswerEventSwitch / sizeof(wchar_t) - 1;
    if (*p != L' ') return nullptr;
    ++p;
    uintptr_t value = 0;
    size_t digits = 0;
    for (; *p != L'\0' && *p != L' '; ++p, ++digits) {
        unsigned digit;
        if (*p >= L'0' && *p <= L'9') {
            digit = *p - L'0';
        } else if (*p >= L'a' && *p <= L'f') {
            digit = *p - L'a' + 10;
        } else {
            return nullptr;
        }
        // Tested before the shift, so that no digit is pushed out at the top: 16 digits at most in
        // a 64-bit process, leading zeros included.
        if (digits == 2 * sizeof value) return nullptr;
        value = value << 4 | digit;
    }
    return digits == 0 ? nullptr : reinterpret_cast<HANDLE>(value);
}

}  // namespace server_messages
