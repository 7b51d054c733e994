// The item list and the full paths that the plug-in sends the menu server,
// each made from the other.

#include <cstring>
#include <memory>
#include <new>

#include "item_list.h"
#include "path_rules.h"
#include "shell_holders.h"
#include "shell_session.h"
#include "trace.h"

namespace {

// Whether path is written as the client writes what it sends: the full
// path of a file as the shell names it, which the shell parses as written.
// Anything else (a pattern, a name the shell would shorten or complete, a
// climb, a device, a folder) the client never sends: it could only come
// from a file replaced since the client looked, or from another sender.
bool IsWrittenAsTheClientSends(const wchar_t* path) {
    const size_t length = wcslen(path);
    const size_t root = RootLength(path, length);
    if (root == 0 || HasPattern(path, length) || !IsWrittenAsNames(path + root, length - root) ||
        !StaysInItsFolders(path, length)) {
        return false;
    }
    const DWORD attributes = GetFileAttributesW(path);
    // A file that has gone is left out as the shell's parse leaves it out.
    return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Whether the folder's item id is named path when parsed back: an 8.3 name
// or a name that the shell completed would be named otherwise.
bool IsNamedAs(IShellFolder* folder, LPCITEMIDLIST id, const wchar_t* path) {
    StrRetHolder name;
    if (FAILED(folder->GetDisplayNameOf(id, SHGDN_FORPARSING, name.Put()))) return false;
    // As long a name as a path may be, cut there as the shell's own copy
    // into a buffer of that size would cut it.
    wchar_t parsed[MAX_PATH * 4];
    const int room = static_cast<int>(sizeof parsed / sizeof parsed[0]);
    if (name.IsWide()) {
        if (name.Wide() == nullptr) return false;
        lstrcpynW(parsed, name.Wide(), room);
    } else {
        const char* narrow = name.Narrow(id);
        if (narrow == nullptr || MultiByteToWideChar(CP_ACP, 0, narrow, -1, parsed, room) == 0) return false;
    }
    return CompareStringOrdinal(parsed, -1, path, -1, TRUE) == CSTR_EQUAL;
}

// The length of the folder part of path, its last backslash included; 0 when
// the path has none or ends with one (a folder, not a file).
size_t FolderLength(const wchar_t* path) {
    const wchar_t* slash = wcsrchr(path, L'\\');
    if (slash == nullptr || slash[1] == L'\0') return 0;
    return static_cast<size_t>(slash - path) + 1;
}

// Whether latest holds the folder of path (its first folderLength characters),
// written the same.
bool IsLatest(const BoundFolder* latest, const wchar_t* path, size_t folderLength) {
    return latest != nullptr && latest->folder.Get() != nullptr && latest->path &&
           wcsncmp(latest->path.get(), path, folderLength) == 0 && latest->path[folderLength] == L'\0';
}

// Keeps the list's folder, that of path, in latest for the next request.
void KeepAsLatest(const ItemIdList* list, const wchar_t* path, size_t folderLength, BoundFolder* latest) {
    if (latest == nullptr) return;
    latest->Clear();
    latest->path.reset(new (std::nothrow) wchar_t[folderLength + 1]);
    if (!latest->path) return;
    std::memcpy(latest->path.get(), path, folderLength * sizeof(wchar_t));
    latest->path[folderLength] = L'\0';
    IShellFolder** kept = latest->folder.Put();
    *kept = list->folder.Get();
    (*kept)->AddRef();
}

// Binds the folder of path (its first folderLength characters) into the
// list's folder, or takes it from latest.
bool BindFolder(const wchar_t* path, size_t folderLength, const ShellSession* session, BoundFolder* latest,
                ItemIdList* list) {
    if (IsLatest(latest, path, folderLength)) {
        IShellFolder** folder = list->folder.Put();
        *folder = latest->folder.Get();
        (*folder)->AddRef();
        return true;
    }
    if (session->desktop == nullptr) return false;
    std::unique_ptr<wchar_t[]> folder(new (std::nothrow) wchar_t[folderLength + 1]);
    if (!folder) return false;
    std::memcpy(folder.get(), path, folderLength * sizeof(wchar_t));
    folder[folderLength] = L'\0';
    ItemIdHolder folderId(session->allocator);
    ULONG eaten = 0;
    if (session->desktop->ParseDisplayName(nullptr, nullptr, folder.get(), &eaten, folderId.Put(), nullptr) != S_OK ||
        folderId.Get() == nullptr) {
        Trace("server: folder not found [%S]", folder.get());
        return false;
    }
    session->desktop->BindToObject(folderId.Get(), nullptr, IID_IShellFolder,
                                   reinterpret_cast<void**>(list->folder.Put()));
    if (list->folder.Get() == nullptr) return false;
    KeepAsLatest(list, path, folderLength, latest);
    return true;
}

// The identifier of the file named name in the list's folder, when the
// folder knows it as one item of its own.
LPITEMIDLIST FileInFolder(const ShellSession* session, const ItemIdList* list, const wchar_t* name) {
    const size_t length = wcslen(name);
    std::unique_ptr<wchar_t[]> copy(new (std::nothrow) wchar_t[length + 1]);
    if (!copy) return nullptr;
    std::memcpy(copy.get(), name, (length + 1) * sizeof(wchar_t));
    ItemIdHolder fileId(session->allocator);
    ULONG eaten = 0;
    if (list->folder.Get()->ParseDisplayName(nullptr, nullptr, copy.get(), &eaten, fileId.Put(), nullptr) != S_OK ||
        fileId.Get() == nullptr) {
        return nullptr;
    }
    // One level only: anything deeper is not a file of this folder.
    const LPCITEMIDLIST id = fileId.Get();
    const auto* next = reinterpret_cast<const ITEMIDLIST*>(reinterpret_cast<const BYTE*>(id) + id->mkid.cb);
    if (id->mkid.cb == 0 || next->mkid.cb != 0) return nullptr;
    return fileId.Release();
}

// A text the shell handed back in a STRRET, as UTF-16 in its own buffer;
// null when there is none or memory ran out.
std::unique_ptr<wchar_t[]> TextOf(const StrRetHolder& name, LPCITEMIDLIST id) {
    std::unique_ptr<wchar_t[]> text;
    if (name.IsWide()) {
        const wchar_t* wide = name.Wide();
        if (wide == nullptr) return text;
        const size_t length = wcslen(wide);
        text.reset(new (std::nothrow) wchar_t[length + 1]);
        if (text) std::memcpy(text.get(), wide, (length + 1) * sizeof(wchar_t));
        return text;
    }
    const char* narrow = name.Narrow(id);
    if (narrow == nullptr) return text;
    const int length = MultiByteToWideChar(CP_ACP, 0, narrow, -1, nullptr, 0);
    if (length <= 0) return text;
    text.reset(new (std::nothrow) wchar_t[length]);
    if (text) MultiByteToWideChar(CP_ACP, 0, narrow, -1, text.get(), length);
    return text;
}

}  // namespace

bool ItemListPaths::Read(const ItemIdList& list) {
    IShellFolder* const folder = list.folder.Get();
    const size_t count = list.items.size();
    texts_.reset(new (std::nothrow) std::unique_ptr<wchar_t[]>[count]);
    paths_.reset(new (std::nothrow) const wchar_t*[count]);
    count_ = 0;
    if (!texts_ || !paths_ || folder == nullptr) return false;
    for (LPITEMIDLIST id : list.items) {
        StrRetHolder name;
        if (FAILED(folder->GetDisplayNameOf(id, SHGDN_FORPARSING, name.Put()))) return false;
        texts_[count_] = TextOf(name, id);
        if (!texts_[count_]) return false;
        paths_[count_] = texts_[count_].get();
        ++count_;
    }
    return true;
}

ItemIdList* ItemListOfPaths(const wchar_t* const* paths, uint32_t count, const ShellSession* session,
                            BoundFolder* latest) {
    if (session == nullptr || count == 0) return nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        if (!IsWrittenAsTheClientSends(paths[i])) {
            Trace("server: refused, not a file's full path as the client sends it [%S]", paths[i]);
            return nullptr;
        }
    }
    const size_t folderLength = FolderLength(paths[0]);
    if (folderLength == 0) return nullptr;
    ItemListHolder list(new (std::nothrow) ItemIdList());
    if (!list || !list->items.reserve(count) || !BindFolder(paths[0], folderLength, session, latest, list.get())) {
        return nullptr;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const wchar_t* path = paths[i];
        if (FolderLength(path) != folderLength ||
            CompareStringOrdinal(path, static_cast<int>(folderLength), paths[0], static_cast<int>(folderLength),
                                 TRUE) != CSTR_EQUAL) {
            Trace("server: left out, another folder [%S]", path);
            continue;
        }
        ItemIdHolder id(session->allocator);
        *id.Put() = FileInFolder(session, list.get(), path + folderLength);
        if (id.Get() == nullptr) {
            Trace("server: left out, not found [%S]", path);
            continue;
        }
        if (!IsNamedAs(list->folder.Get(), id.Get(), path)) {
            Trace("server: refused, parsed as another name [%S]", path);
            return nullptr;
        }
        list->items.push_back(id.Release());  // room was reserved
    }
    if (list->items.empty()) return nullptr;
    return list.release();
}
