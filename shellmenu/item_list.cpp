#include "item_list.h"

#include <new>

#include "file_of_line.h"
#include "first_folder.h"
#include "host_lines.h"
#include "shell_session.h"

ItemIds::~ItemIds() {
    if (ids_.empty()) return;
    // An allocator of the array's own, released before the array goes: the
    // session's is not used here. Without one the identifiers cannot be
    // freed and are left.
    ComRef<IMalloc> allocator;
    SHGetMalloc(allocator.Put());
    if (allocator.Get() == nullptr) return;
    for (LPITEMIDLIST id : ids_) allocator.Get()->Free(id);
}

ItemIdList* BuildItemList(const char* text, const ShellSession* session) {
    if (session == nullptr) return nullptr;
    HostLines lines;
    if (!lines.Copy(text)) return nullptr;
    ItemListHolder list(new (std::nothrow) ItemIdList());
    if (!list || !list->items.reserve(lines.MostLines())) return nullptr;

    FirstDirectory first;
    FolderListings listings;
    NameStandIns standIns;
    wchar_t* const wide = lines.Wide();
    char* line = nullptr;
    size_t bytes = 0;
    if (!lines.Next(&line, &bytes)) return nullptr;
    size_t units = 0;
    if (ReadFirstLine(line, bytes, wide, &units, session->desktop, session->allocator, session->folderSeen, listings,
                      first, list->folder) != LineOutcome::Done) {
        return nullptr;
    }
    LineLookup lookup{list->folder.Get(), session->allocator, first, listings, standIns};
    bool firstLine = true;
    for (;;) {
        if (AppendFileOfLine(wide, units, firstLine, lookup, list->items) == LineOutcome::OutOfMemory) return nullptr;
        if (!lines.Next(&line, &bytes)) break;
        firstLine = false;
        units = ConvertLine(line, RemoveLastCr(line, bytes) ? bytes - 1 : bytes, wide);
    }
    if (list->items.empty()) return nullptr;
    return list.release();
}

std::unique_ptr<LPCITEMIDLIST[]> ItemListToArray(const ItemIdList* list) {
    std::unique_ptr<LPCITEMIDLIST[]> array(new (std::nothrow) LPCITEMIDLIST[list->items.size()]);
    if (!array) return array;
    size_t i = 0;
    for (LPITEMIDLIST id : list->items) array[i++] = id;
    return array;
}

void FreeItemList(ItemIdList* list) {
    // The identifiers go first, through the shell's allocator, then the
    // folder they belong to.
    delete list;
}
