#include "item_list.h"

#include <string>

#include "explorer_menu.h"
#include "path_text.h"
#include "shell_holders.h"
#include "trace.h"

namespace {

// One line of the host's text at a time: lines end at LF, which belongs to no
// line; a LF at the very end starts no further line.
class LineReader {
public:
    explicit LineReader(const std::string& text) : text_(text) {}
    bool Next(std::string& line) {
        if (pos_ >= text_.size()) return false;
        const size_t lf = text_.find('\n', pos_);
        const size_t end = lf == std::string::npos ? text_.size() : lf;
        line.assign(text_, pos_, end - pos_);
        pos_ = lf == std::string::npos ? text_.size() : lf + 1;
        return true;
    }

private:
    const std::string& text_;
    size_t pos_ = 0;
};

void RemoveLastCr(std::string& line) {
    const size_t cr = line.rfind('\r');
    if (cr != std::string::npos) line.erase(cr, 1);
}

// Binds the directory of the first line into menu->parentFolder. False when
// the desktop does not know the directory (parentFolder left as it was) or it
// cannot be bound (parentFolder null).
bool BindFirstDirectory(const std::string& firstLine, ExplorerMenu* menu) {
    std::wstring directory = DirName(ToWide(firstLine));
    Trace("dirname=[%]", directory.c_str());
    if (directory.empty() || directory.back() != L'\\') directory += L'\\';

    ItemIdHolder directoryId(menu->allocator);
    if (menu->desktop == nullptr) return false;
    ULONG eaten = 0;
    if (menu->desktop->ParseDisplayName(nullptr, nullptr, &directory[0], &eaten, directoryId.Put(), nullptr) != S_OK) {
        return false;
    }
    if (directoryId.Get() == nullptr) return false;

    if (menu->parentFolder) {
        menu->parentFolder->Release();
        menu->parentFolder = nullptr;
    }
    const HRESULT hr = menu->desktop->BindToObject(directoryId.Get(), nullptr, IID_IShellFolder,
                                                   reinterpret_cast<void**>(&menu->parentFolder));
    directoryId.Reset();
    Trace("%d", hr);
    return menu->parentFolder != nullptr;
}

// Looks the line's file name up in parentFolder and appends its identifier;
// a name the folder does not recognise is skipped.
void AppendFileOfLine(const std::string& line, ExplorerMenu* menu, ItemIdList* list) {
    std::wstring name = BaseName(ToWide(line));
    ItemIdHolder fileId(menu->allocator);
    ULONG eaten = 0;
    const HRESULT hr = menu->parentFolder->ParseDisplayName(nullptr, nullptr, &name[0], &eaten, fileId.Put(), nullptr);
    if (hr != S_OK || fileId.Get() == nullptr) return;
    list->items.push_back(fileId.Get());
    fileId.Release();
}

ItemIdList* BuildItemListOrThrow(const char* text, ExplorerMenu* menu, ItemIdList*& list) {
    // The text belongs to the host: it is copied before the first line is read.
    const std::string copy(text ? text : "");
    list = new ItemIdList();
    LineReader lines(copy);
    std::string line;
    bool first = true;
    while (lines.Next(line) && !line.empty()) {
        if (first) {
            first = false;
            // The directory comes from the line as read: a CR at its end lies
            // after the last backslash.
            if (!BindFirstDirectory(line, menu)) {
                FreeItemList(list);
                list = nullptr;
                return nullptr;
            }
        }
        RemoveLastCr(line);
        AppendFileOfLine(line, menu, list);
    }
    if (!list->items.empty()) return list;

    if (menu->parentFolder) {
        menu->parentFolder->Release();
        menu->parentFolder = nullptr;
    }
    FreeItemList(list);
    list = nullptr;
    return nullptr;
}

}  // namespace

ItemIdList* BuildItemList(const char* text, ExplorerMenu* menu) {
    if (menu == nullptr) return nullptr;
    ItemIdList* list = nullptr;
    try {
        return BuildItemListOrThrow(text, menu, list);
    } catch (...) {
        // Out of memory or past a string's limits: the caller is a message
        // hook, so the failure ends here with what was built so far freed.
        if (list) FreeItemList(list);
        return nullptr;
    }
}

std::unique_ptr<LPCITEMIDLIST[]> ItemListToArray(const ItemIdList* list) {
    std::unique_ptr<LPCITEMIDLIST[]> array(new LPCITEMIDLIST[list->items.size()]);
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
