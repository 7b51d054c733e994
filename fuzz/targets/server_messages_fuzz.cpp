// The menu server's request decoder (menuserver/server_messages.cpp), through
// its public calls only: a message that the server accepts re-encodes byte
// for byte, and every path of it is a full one without a NUL.

#include <cstring>

#include "fuzz_support.h"
#include "server_messages.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Start();
    return 0;
}

namespace sm = server_messages;

namespace {

// An accepted request, encoded again: the same bytes, header included.
void ReEncode(const sm::DecodedRequest& decoded, const uint8_t* message, size_t size) {
    const sm::MenuRequest& request = decoded.request;
    fuzz::Check(request.pathCount >= 1 && request.pathCount <= sm::kMaxPaths, "an accepted request's path count");
    for (uint32_t i = 0; i < request.pathCount; ++i) {
        const size_t length = wcslen(request.paths[i]);
        fuzz::Check(length >= 1 && length <= sm::kMaxPathChars, "an accepted path's length");
        fuzz::Check(sm::IsFullPath(request.paths[i], length), "an accepted path that is not a full one");
    }
    sm::Message encoded;
    fuzz::Check(sm::EncodeMenuRequest(request, &encoded), "an accepted request does not encode");
    fuzz::Check(encoded.size == size && std::memcmp(encoded.bytes.get(), message, size) == 0,
                "an accepted request does not re-encode byte for byte");
    const sm::Header header = sm::DecodeHeader(encoded.bytes.get());
    fuzz::Check(sm::HeaderIsValid(header, true), "a re-encoded request's header is refused");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < sm::kHeaderBytes) return 0;
    const sm::Header header = sm::DecodeHeader(data);
    // As the server reads a message: the header, then exactly its size.
    if (!sm::HeaderIsValid(header, true) || header.size != size - sm::kHeaderBytes) {
        // The payload alone, under a header made for it, reaches the
        // decoder's every refusal without the mutator keeping the size right.
        if (size - sm::kHeaderBytes > sm::kMaxRequestBytes) return 0;
        sm::DecodedRequest decoded;
        const uint8_t* payload = data + sm::kHeaderBytes;
        const size_t bytes = size - sm::kHeaderBytes;
        if (sm::DecodeMenuRequest(header.id, payload, bytes, &decoded) == nullptr) {
            std::unique_ptr<uint8_t[]> message(new uint8_t[size]);
            const uint32_t words[4] = {sm::kMark, sm::kMenuRequest, header.id, static_cast<uint32_t>(bytes)};
            for (int w = 0; w < 4; ++w) {
                for (int b = 0; b < 4; ++b) message[4 * w + b] = static_cast<uint8_t>(words[w] >> (8 * b));
            }
            std::memcpy(message.get() + sm::kHeaderBytes, payload, bytes);
            ReEncode(decoded, message.get(), size);
        }
        return 0;
    }
    sm::DecodedRequest decoded;
    if (sm::DecodeMenuRequest(header.id, data + sm::kHeaderBytes, header.size, &decoded) == nullptr) {
        ReEncode(decoded, data, size);
    }
    return 0;
}
