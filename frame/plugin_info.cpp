#include "host_api.h"

namespace {

struct InfoText {
    unsigned offset;
    const char* text;
};

// "添付ファイルの右クリックメニュー拡張" in code page 932, byte for byte.
const char kDescriptionCp932[] =
    "\x93\x59\x95\x74\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xCC\x89\x45\x83\x4E"
    "\x83\x8A\x83\x62\x83\x4E\x83\x81\x83\x6A\x83\x85\x81\x5B\x8A\x67\x92\xA3";

// In ascending order of offset, the order in which they are written.
const InfoText kInfoTexts[] = {
    {4, "Quillobrante+"},
    {104, "Ver 0.001b"},
    {204, "Apr 25 2009"},
    {304, "Quillobrante+ project"},
    {404, "quillobrante@example.org"},
    {504, "https://quillobrante.example.org/"},
    {604, kDescriptionCp932},
    {10844, ""},
    {10944, ""},
    {21184, ""},
    {21284, ""},
    {21384, ""},
};

const DWORD kInfoRecordValue = 10;

}  // namespace

void FillPluginInfo(void* info) {
    unsigned char* record = static_cast<unsigned char*>(info);
    // Byte by byte: the record's start need not be aligned.
    for (unsigned i = 0; i < sizeof kInfoRecordValue; ++i) {
        record[i] = static_cast<unsigned char>(kInfoRecordValue >> (8 * i));
    }
    for (const InfoText& field : kInfoTexts) {
        lstrcpyA(reinterpret_cast<char*>(record + field.offset), field.text);
    }
}

extern "C" int __cdecl EDH_OnHandleEvent(DWORD, DWORD eventCode, DWORD, void* info) {
    // A host that passes no record gets nothing written rather than a fault
    // inside its own call.
    if (eventCode == kEventPluginInfo && info != nullptr) FillPluginInfo(info);
    return 0;
}

extern "C" void __cdecl EDH_OnCmdProc(void) {}
