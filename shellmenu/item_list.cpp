#include "item_list.h"

#include <cstring>
#include <new>

#include "explorer_menu.h"
#include "path_text.h"
#include "shell_holders.h"
#include "trace.h"

bool ItemIdChain::push_back(LPITEMIDLIST id) {
    Node* node = new (std::nothrow) Node{id, nullptr};
    if (node == nullptr) return false;
    if (tail_) {
        tail_->next = node;
    } else {
        head_ = node;
    }
    tail_ = node;
    ++size_;
    return true;
}

void ItemIdChain::clear() {
    while (head_) {
        Node* next = head_->next;
        delete head_;
        head_ = next;
    }
    tail_ = nullptr;
    size_ = 0;
}

namespace {

enum class Outcome { Done, Failed, OutOfMemory };

// Removes the last CR of the line, one character only, wherever it stands.
void RemoveLastCr(char* line, size_t length) {
    for (size_t i = length; i > 0; --i) {
        if (line[i - 1] == '\r') {
            std::memmove(line + i - 1, line + i, length - i + 1);
            return;
        }
    }
}

// One item of its folder: a single identifier, not the folder itself nor a
// path through other folders.
bool IsSingleItem(LPCITEMIDLIST id) {
    if (id->mkid.cb == 0) return false;
    const ITEMIDLIST* next = reinterpret_cast<const ITEMIDLIST*>(reinterpret_cast<const BYTE*>(id) + id->mkid.cb);
    return next->mkid.cb == 0;
}

// Names that never name one file of the folder: only dots and spaces (the
// folder itself or its parent, once Windows drops trailing dots and spaces),
// and names with characters that Windows allows in no file name. Wine's
// folders answer some of them with the folder, its parent or a wildcard's
// match.
bool IsNoFileName(const WideText& name) {
    bool onlyDotsAndSpaces = true;
    for (const wchar_t* c = name.c_str(); *c; ++c) {
        if (*c < 0x20 || *c == L'*' || *c == L'?' || *c == L'<' || *c == L'>' || *c == L'"' || *c == L'|' ||
            *c == L'/' || *c == L':') {
            return true;
        }
        if (*c != L'.' && *c != L' ') onlyDotsAndSpaces = false;
    }
    return onlyDotsAndSpaces;
}

// Whether the line names a file of the first line's directory: a line of
// another folder would be looked up by its bare name in the first folder, and
// the menu would act on a file of the same name there that nobody chose.
// Directories are compared as Windows compares paths, without regard to case,
// and with no change but the backslash that ends each (firstDirectory has
// it); a line without a backslash is a bare name, and stands for a file of
// the first folder.
bool LiesInFirstDirectory(const WideText& line, const WideText& firstDirectory) {
    const size_t slash = line.rfind(L'\\');
    if (slash == WideText::npos) return true;
    // The directory with its ending backslash: the one before the name, unless
    // the directory already ends with one.
    const size_t length = slash > 0 && line.c_str()[slash - 1] == L'\\' ? slash : slash + 1;
    return CompareStringOrdinal(line.c_str(), static_cast<int>(length), firstDirectory.c_str(),
                                static_cast<int>(firstDirectory.size()), TRUE) == CSTR_EQUAL;
}

// Binds the directory of the first line into menu->parentFolder and keeps it,
// as handed to the desktop, in firstDirectory. Failed when the desktop does
// not know the directory (parentFolder left as it was) or it cannot be bound
// (parentFolder null).
Outcome BindFirstDirectory(const char* firstLine, ExplorerMenu* menu, WideText& firstDirectory) {
    const WideText wide = ToWide(firstLine);
    WideText directory = DirName(wide);
    if (wide.failed() || directory.failed()) return Outcome::OutOfMemory;
    Trace("dirname=[%]", directory.c_str());
    if (directory.empty() || directory.back() != L'\\') {
        if (!directory.push_back(L'\\')) return Outcome::OutOfMemory;
    }
    firstDirectory = directory.substr(0);
    if (firstDirectory.failed()) return Outcome::OutOfMemory;
    // A leading slash makes Wine's desktop take the text for a Unix path, and
    // its parser faults on some of them; no Windows path starts so.
    if (directory.c_str()[0] == L'/') return Outcome::Failed;

    ItemIdHolder directoryId(menu->allocator);
    if (menu->desktop == nullptr) return Outcome::Failed;
    ULONG eaten = 0;
    if (menu->desktop->ParseDisplayName(nullptr, nullptr, directory.data(), &eaten, directoryId.Put(), nullptr) !=
        S_OK) {
        return Outcome::Failed;
    }
    if (directoryId.Get() == nullptr) return Outcome::Failed;

    if (menu->parentFolder) {
        menu->parentFolder->Release();
        menu->parentFolder = nullptr;
    }
    const HRESULT hr = menu->desktop->BindToObject(directoryId.Get(), nullptr, IID_IShellFolder,
                                                   reinterpret_cast<void**>(&menu->parentFolder));
    directoryId.Reset();
    Trace("%d", hr);
    return menu->parentFolder != nullptr ? Outcome::Done : Outcome::Failed;
}

// Looks the line's file name up in parentFolder and appends its identifier;
// a line of another directory, and a name the folder does not recognise as
// one of its files, are skipped. The first line is always of its own
// directory.
Outcome AppendFileOfLine(const char* line, bool first, const WideText& firstDirectory, ExplorerMenu* menu,
                         ItemIdList* list) {
    const WideText wide = ToWide(line);
    if (wide.failed()) return Outcome::OutOfMemory;
    if (!first && !LiesInFirstDirectory(wide, firstDirectory)) return Outcome::Done;
    WideText name = BaseName(wide);
    if (name.failed()) return Outcome::OutOfMemory;
    ItemIdHolder fileId(menu->allocator);
    ULONG eaten = 0;
    wchar_t empty[1] = {L'\0'};
    const HRESULT hr = menu->parentFolder->ParseDisplayName(nullptr, nullptr, name.data() ? name.data() : empty, &eaten,
                                                            fileId.Put(), nullptr);
    // Wine's folders answer such names with the folder, its parent or some
    // other entry: a menu for those would act on them, not on the attachments.
    if (hr != S_OK || fileId.Get() == nullptr || IsNoFileName(name) || !IsSingleItem(fileId.Get())) {
        return Outcome::Done;
    }
    if (!list->items.push_back(fileId.Get())) return Outcome::OutOfMemory;
    fileId.Release();
    return Outcome::Done;
}

void ReleaseParentFolder(ExplorerMenu* menu) {
    if (menu->parentFolder) {
        menu->parentFolder->Release();
        menu->parentFolder = nullptr;
    }
}

}  // namespace

ItemIdList* BuildItemList(const char* text, ExplorerMenu* menu) {
    if (menu == nullptr) return nullptr;
    // The text belongs to the host: it is copied before the first line is
    // read, and the lines are cut out of the copy in place.
    const size_t length = static_cast<size_t>(lstrlenA(text));
    std::unique_ptr<char[]> copy(new (std::nothrow) char[length + 1]);
    if (!copy) return nullptr;
    if (length) std::memcpy(copy.get(), text, length);
    copy[length] = '\0';

    ItemIdList* list = new (std::nothrow) ItemIdList();
    if (list == nullptr) return nullptr;

    char* next = copy.get();
    char* const end = copy.get() + length;
    bool first = true;
    WideText firstDirectory;
    // Lines end at LF, which belongs to no line; a LF at the very end starts
    // no further line, and an empty line ends the text.
    while (next < end) {
        char* const line = next;
        char* const lf = static_cast<char*>(std::memchr(line, '\n', end - line));
        char* const lineEnd = lf ? lf : end;
        next = lf ? lf + 1 : end;
        if (lineEnd == line) break;
        *lineEnd = '\0';
        const bool firstLine = first;
        if (first) {
            first = false;
            // The directory comes from the line as read: a CR at its end lies
            // after the last backslash.
            if (BindFirstDirectory(line, menu, firstDirectory) != Outcome::Done) {
                FreeItemList(list);
                return nullptr;
            }
        }
        RemoveLastCr(line, static_cast<size_t>(lineEnd - line));
        if (AppendFileOfLine(line, firstLine, firstDirectory, menu, list) == Outcome::OutOfMemory) {
            // parentFolder keeps what it holds now.
            FreeItemList(list);
            return nullptr;
        }
    }
    if (!list->items.empty()) return list;

    ReleaseParentFolder(menu);
    FreeItemList(list);
    return nullptr;
}

std::unique_ptr<LPCITEMIDLIST[]> ItemListToArray(const ItemIdList* list) {
    std::unique_ptr<LPCITEMIDLIST[]> array(new (std::nothrow) LPCITEMIDLIST[list->items.size()]);
    if (!array) return array;
    size_t i = 0;
    for (LPITEMIDLIST id : list->items) array[i++] = id;
    return array;
}

void FreeItemList(ItemIdList* list) {
    {
        // An allocator of this call's own, released before the list goes: the
        // ExplorerMenu's is not used here. Without one the identifiers cannot
        // be freed and are left.
        ComRef<IMalloc> allocator;
        SHGetMalloc(allocator.Put());
        if (allocator.Get()) {
            for (LPITEMIDLIST id : list->items) allocator.Get()->Free(id);
        }
    }
    delete list;
}
