/*
 * Turns the bytes of the input pipe into decoded requests. A fixed-size header is read and
 * checked, then the payload it announces, which DecodeMenuRequest unpacks and HandOver passes to a
 * menu thread. A payload that does not decode is refused and the loop goes on, because its bytes
 * were read whole and the next header follows them.
 */
#include "request_reader.h"

#include <cstdint>
#include <memory>
#include <new>

#include "menu_threads.h"
#include "server_messages.h"
#include "trace.h"

using namespace server_messages;

namespace {

// A pipe may deliver fewer bytes than asked for, so this reads on until size is used up. False can
// leave the buffer partly filled.
bool ReadExactly(HANDLE input, uint8_t* into, size_t size) {
    while (size > 0) {
        DWORD read = 0;
        const DWORD chunk = size > 0x10000 ? 0x10000 : static_cast<DWORD>(size);
        if (!ReadFile(input, into, chunk, &read, nullptr) || read == 0) return false;
        into += read;
        size -= read;
    }
    return true;
}

}  // namespace

void ReadRequests(HANDLE input) {
    for (;;) {
        uint8_t headerBytes[kHeaderBytes];
        if (!ReadExactly(input, headerBytes, sizeof headerBytes)) break;
        const Header header = DecodeHeader(headerBytes);
        if (!HeaderIsValid(header, true)) {
            Trace("server: refused, not a request's header (kind %u, %u bytes)", header.kind, header.size);
            WriteAnswer({kRefused, header.id, 0, S_OK, 0});
            break;
        }
        std::unique_ptr<uint8_t[]> payload(new (std::nothrow) uint8_t[header.size]);
        if (!payload) {
            Trace("server: no memory for request %u", header.id);
            break;
        }
        if (!ReadExactly(input, payload.get(), header.size)) break;
        std::unique_ptr<DecodedRequest> request(new (std::nothrow) DecodedRequest());
        const char* why = request ? DecodeMenuRequest(header.id, payload.get(), header.size, request.get())
                                  : "no memory for the request";
        if (why != nullptr) {
            Trace("server: request %u refused: %s", header.id, why);
            WriteAnswer({kRefused, header.id, 0, S_OK, 0});
            continue;
        }
        // The decoded request holds its own copy of the paths, so the raw bytes can go before the
        // handover.
        payload.reset();
        // Taken first, since HandOver may move the request out of this pointer.
        const uint32_t id = request->request.id;
        if (!HandOver(request)) {
            Trace("server: request %u, every thread serves", id);
            WriteAnswer({kNoMenu, id, 0, S_OK, 0});
        }
    }
}
