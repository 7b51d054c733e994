// The whole item-list build (shellmenu/item_list.cpp and its steps) over a
// fake file system and a fake shell: nothing the plug-in promised never to
// hand over reaches them (a wildcard, a device, a climb, a name's ending dots
// and spaces), every item is a file of the one bound folder that a line of
// the text means and no other file could be meant by, every identifier is
// freed once, and a second build gives the same items.

#include <cstring>
#include <string>
#include <vector>

#include "explorer_menu.h"
#include "fake_shell.h"
#include "first_folder.h"
#include "fuzz_support.h"
#include "item_list.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Start();
    return 0;
}

namespace {

using platform::FakeFiles;

// The lines' names as the host's text gives them: the part after the last
// backslash, less the last CR, converted alone.
std::vector<std::u16string> NamesOfLines(const std::string& text) {
    std::vector<std::u16string> names;
    for (size_t start = 0; start < text.size();) {
        const size_t lf = text.find('\n', start);
        std::string line = text.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
        if (line.empty()) break;
        const size_t cr = line.rfind('\r');
        if (cr != std::string::npos) line.erase(cr, 1);
        std::u16string wide(line.size() + 1, u'\0');
        const int n = line.empty()
                          ? 0
                          : MultiByteToWideChar(CP_ACP, 0, line.data(), static_cast<int>(line.size()),
                                                reinterpret_cast<wchar_t*>(&wide[0]), static_cast<int>(wide.size()));
        wide.resize(static_cast<size_t>(n));
        const size_t slash = wide.rfind(u'\\');
        names.push_back(slash == std::u16string::npos ? wide : wide.substr(slash + 1));
        if (lf == std::string::npos) break;
        start = lf + 1;
    }
    return names;
}

bool HasNoNameCharacter(const std::u16string& text) {
    for (char16_t c : text) {
        if (c < 0x20 || c == u'?' || c == u'*' || c == u'<' || c == u'>' || c == u'"' || c == u'|' || c == u'/' ||
            c == u':' || c == u'\\') {
            return true;
        }
    }
    return false;
}

// Whether a line's name means the file entry of folder alone: the file of
// exactly that name, or else the one candidate among the files whose host
// form reads back as the name and the file that the name opens.
bool MeansAlone(const FakeFiles& files, int folder, const std::u16string& name, int entry) {
    for (int child : files[folder].children) {
        if (!files[child].directory && files[child].name == name) return child == entry;
    }
    std::vector<int> candidates;
    for (int child : files[folder].children) {
        if (files[child].directory) continue;
        if (fuzz::HostFormOracle(files[child].name, 0) == name ||
            fuzz::HostFormOracle(files[child].name, WC_NO_BEST_FIT_CHARS) == name) {
            candidates.push_back(child);
        }
    }
    const std::u16string kept = platform::WithoutEndingDotsAndSpacesOracle(name);
    if (!kept.empty() && !HasNoNameCharacter(kept)) {
        for (int child : files[folder].children) {
            const bool opens =
                platform::SameIgnoringCase(files[child].name, kept) ||
                (!files[child].shortName.empty() && platform::SameIgnoringCase(files[child].shortName, kept));
            if (!opens) continue;
            if (!files[child].directory) {
                bool counted = false;
                for (int c : candidates) counted = counted || c == child;
                if (!counted) candidates.push_back(child);
            }
            break;
        }
    }
    return candidates.size() == 1 && candidates[0] == entry;
}

// The items of a list, checked; their entries in order.
std::vector<int> ItemsOf(const FakeFiles& files, const ItemIdList* list, const std::vector<std::u16string>& names) {
    std::vector<int> entries;
    int folder = -1;
    for (LPITEMIDLIST id : list->items) {
        const int entry = platform::EntryOf(id);
        fuzz::Check(entry > 0, "an item that is no single item of a folder");
        fuzz::Check(!files[entry].directory, "a folder among the items");
        if (folder < 0) folder = files[entry].parent;
        fuzz::Check(files[entry].parent == folder, "items of two folders in one list");
        bool meant = false;
        for (const std::u16string& name : names) meant = meant || MeansAlone(files, folder, name, entry);
        fuzz::Check(meant, "an item that no line means alone: a second candidate was there");
        entries.push_back(entry);
    }
    return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    fuzz::UseCodePageOf(data[0]);
    // The first byte's second bit: the search of Windows before 7, which
    // refuses the basic level.
    platform::RefuseTheBasicSearch((data[0] & 2) != 0);
    FakeFiles files;
    // C:\T always, with the listing's entries: LF-separated, '/' first for a
    // folder, '^' first for an entry of C:\ itself; a '+' first puts it into
    // the latest folder made. After a NUL, the host's text.
    const int t = files.Add(0, u"T", true);
    int latest = t;
    const uint8_t* end = data + size;
    const uint8_t* at = data + 1;
    const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(at, 0, static_cast<size_t>(end - at)));
    const uint8_t* listingEnd = nul ? nul : end;
    for (int count = 0; at < listingEnd && count < 48; ++count) {
        const uint8_t* lf = static_cast<const uint8_t*>(std::memchr(at, '\n', static_cast<size_t>(listingEnd - at)));
        const uint8_t* stop = lf ? lf : listingEnd;
        int parent = t;
        bool directory = false;
        while (at < stop && (*at == '/' || *at == '^' || *at == '+')) {
            if (*at == '/') directory = true;
            if (*at == '^') parent = 0;
            if (*at == '+') parent = latest;
            ++at;
        }
        const std::vector<wchar_t> units = fuzz::NameFromBytes(at, static_cast<size_t>(stop - at));
        at = lf ? lf + 1 : listingEnd;
        const int entry =
            files.Add(parent, std::u16string(reinterpret_cast<const char16_t*>(units.data()), units.size()), directory);
        if (entry > 0 && directory) latest = entry;
    }
    if (nul == nullptr) return 0;
    const std::string text(reinterpret_cast<const char*>(nul + 1), static_cast<size_t>(end - nul - 1));
    const std::string host = text.substr(0, text.find('\0'));
    const std::vector<std::u16string> names = NamesOfLines(host);

    platform::UseFakeFiles(&files);
    const long live = platform::LiveTaskBlocks();
    ExplorerMenu menu = {};
    menu.session.desktop = platform::NewFakeDesktop();
    SHGetMalloc(&menu.session.allocator);
    FolderSeenAsWritten* seen = new FolderSeenAsWritten();
    menu.session.folderSeen = seen;

    std::vector<int> first;
    bool hadList = false;
    for (int round = 0; round < 2; ++round) {
        ItemIdList* list = BuildItemList(host.c_str(), &menu.session);
        fuzz::Check(files.Broken().empty(), files.Broken().c_str());
        std::vector<int> entries;
        if (list) entries = ItemsOf(files, list, names);
        if (round == 0) {
            first = entries;
            hadList = list != nullptr;
        } else {
            fuzz::Check(hadList == (list != nullptr) && entries == first, "a second build gives other items");
        }
        if (list) FreeItemList(list);
        fuzz::Check(platform::LiveTaskBlocks() == live, "an identifier left unfreed");
    }
    menu.session.desktop->Release();
    delete seen;
    platform::UseFakeFiles(nullptr);
    return 0;
}
