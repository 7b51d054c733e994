#include "file_of_line.h"

#include <cstring>
#include <new>

#include "host_lines.h"
#include "path_rules.h"
#include "shell_holders.h"
#include "trace.h"

namespace {

// One item of its folder: a single identifier, not the folder itself nor a
// path through other folders.
bool IsSingleItem(LPCITEMIDLIST id) {
    if (id->mkid.cb == 0) return false;
    const ITEMIDLIST* next = reinterpret_cast<const ITEMIDLIST*>(reinterpret_cast<const BYTE*>(id) + id->mkid.cb);
    return next->mkid.cb == 0;
}

// What the folder's parse gave for a name.
enum class Parsed {
    Exactly,   // a file of exactly that name
    Forgiven,  // a file of another name (real holds it)
    Nothing,   // no file: none, a folder, or more than one item
    OutOfMemory,
};

// Whether the folder names the item exactly by the length units of name;
// when not, real holds the name it has (or stays empty).
Parsed NamedExactly(IShellFolder* folder, LPCITEMIDLIST id, const wchar_t* name, size_t length, WideText& real) {
    StrRetHolder text;
    if (folder->GetDisplayNameOf(id, SHGDN_INFOLDER | SHGDN_FORPARSING, text.Put()) == S_OK && text.IsWide()) {
        // The usual answer, compared where it stands.
        const wchar_t* wide = text.Wide();
        const bool same = wide && static_cast<size_t>(lstrlenW(wide)) == length &&
                          std::memcmp(wide, name, length * sizeof(wchar_t)) == 0;
        if (!same && wide) real = WideText(wide, static_cast<size_t>(lstrlenW(wide)));
        if (same) return Parsed::Exactly;
    } else {
        // Any text of a failed answer goes before the name is asked again.
        text.Put();
        real = ParsingName(folder, id);
        if (!real.failed() && real.size() == length && std::memcmp(real.c_str(), name, length * sizeof(wchar_t)) == 0)
            return Parsed::Exactly;
    }
    if (real.failed()) return Parsed::OutOfMemory;
    // An item that the folder cannot name is no candidate.
    return real.empty() ? Parsed::Nothing : Parsed::Forgiven;
}

// The folder's parse of name (NUL-terminated, length units); the file's
// identifier stays with the holder.
Parsed ParseFile(const LineLookup& lookup, wchar_t* name, size_t length, ItemIdHolder& id, WideText& real) {
    ULONG eaten = 0;
    ULONG attributes = SFGAO_FOLDER | SFGAO_STREAM;
    const HRESULT hr = lookup.folder->ParseDisplayName(nullptr, nullptr, name, &eaten, id.Put(), &attributes);
    // Wine's folders answer some names with the folder itself, its parent or
    // a path through other folders: no file of this folder. A folder is no
    // attachment; a file that is a folder of its own (an archive) is one.
    if (hr != S_OK || id.Get() == nullptr || !IsSingleItem(id.Get()) ||
        ((attributes & SFGAO_FOLDER) && !(attributes & SFGAO_STREAM))) {
        id.Reset();
        return Parsed::Nothing;
    }
    const Parsed parsed = NamedExactly(lookup.folder, id.Get(), name, length, real);
    if (parsed == Parsed::Nothing || parsed == Parsed::OutOfMemory) id.Reset();
    return parsed;
}

// A copy of a single-level identifier through the allocator; null when
// memory ran out.
LPITEMIDLIST CopyItemId(LPCITEMIDLIST id, IMalloc* allocator) {
    const size_t size = id->mkid.cb + sizeof(USHORT);
    BYTE* copy = static_cast<BYTE*>(allocator->Alloc(size));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, id, id->mkid.cb);
    std::memset(copy + id->mkid.cb, 0, sizeof(USHORT));
    return reinterpret_cast<LPITEMIDLIST>(copy);
}

// The folder's entries by host form, listed on the first line that needs
// them; null when memory ran out.
const FolderEntries* StandIns(LineLookup& lookup) {
    NameStandIns& standIns = lookup.standIns;
    if (standIns.listed) return standIns.items ? standIns.items.get() : standIns.entries;
    standIns.items.reset(new (std::nothrow) FolderEntries());
    if (!standIns.items || standIns.items->failed()) {
        standIns.items.reset();
        return nullptr;
    }
    const Listing listing = ListShellFolder(lookup.folder, lookup.allocator, *standIns.items);
    if (listing == Listing::OutOfMemory) {
        standIns.items.reset();
        return nullptr;
    }
    if (listing == Listing::NotEnumerable) {
        standIns.items.reset();
        standIns.entries = lookup.listings.Of(lookup.first.Real());
        if (standIns.entries == nullptr) return nullptr;
    }
    standIns.listed = true;
    return standIns.items ? standIns.items.get() : standIns.entries;
}

// The identifier of the one file that name (length units) can mean, into
// *found; null there when there is none or several (Done), or when memory
// ran out.
LineOutcome OnlyFileFor(wchar_t* name, size_t length, LineLookup& lookup, LPITEMIDLIST* found) {
    *found = nullptr;
    // What the folder forgives the name into: the name parsed as written,
    // or less the dots and spaces that end it, which the shell would drop
    // (parsed without them, so that no such name reaches it).
    ItemIdHolder forgivenId(lookup.allocator);
    WideText forgiven;
    const size_t kept = WithoutEndingDotsAndSpaces(name, length);
    if (kept > 0 && IsWrittenAsAName(name, kept)) {
        Parsed parsed;
        if (kept == length) {
            parsed = ParseFile(lookup, name, length, forgivenId, forgiven);
            if (parsed == Parsed::Exactly) {
                *found = forgivenId.Release();
                return LineOutcome::Done;
            }
        } else {
            WideText shorter(name, kept);
            if (shorter.failed()) return LineOutcome::OutOfMemory;
            parsed = ParseFile(lookup, shorter.data(), kept, forgivenId, forgiven);
            if (parsed == Parsed::Exactly) {
                forgiven = std::move(shorter);
                if (forgiven.failed()) return LineOutcome::OutOfMemory;
            }
        }
        if (parsed == Parsed::OutOfMemory) return LineOutcome::OutOfMemory;
    }

    const FolderEntries* entries = StandIns(lookup);
    if (entries == nullptr) return LineOutcome::OutOfMemory;
    const wchar_t* matched = nullptr;
    LPCITEMIDLIST matchedId = nullptr;
    const EntryMatch match = entries->Find(name, length, EntryKind::Files, &matched, &matchedId);
    const wchar_t* const forgivenName = forgivenId.Get() ? forgiven.c_str() : nullptr;
    const wchar_t* const real = OnlyCandidate(match, matched, forgivenName);
    if (real == nullptr) {
        Trace("line left out, %s file of its folder can be meant by [%S]",
              match == EntryMatch::None && forgivenName == nullptr ? "no" : "more than one", name);
        return LineOutcome::Done;
    }
    if (forgivenName && lstrcmpW(real, forgivenName) == 0) {
        *found = forgivenId.Release();
        return LineOutcome::Done;
    }
    if (matchedId) {
        if (!IsSingleItem(matchedId)) return LineOutcome::Done;
        *found = CopyItemId(matchedId, lookup.allocator);
        return *found ? LineOutcome::Done : LineOutcome::OutOfMemory;
    }
    // An entry of the file system's listing, parsed by its real name.
    WideText realName(real, static_cast<size_t>(lstrlenW(real)));
    if (realName.failed()) return LineOutcome::OutOfMemory;
    if (!IsWrittenAsAName(realName.c_str(), realName.size())) return LineOutcome::Done;
    ItemIdHolder id(lookup.allocator);
    WideText other;
    const Parsed parsed = ParseFile(lookup, realName.data(), realName.size(), id, other);
    if (parsed == Parsed::OutOfMemory) return LineOutcome::OutOfMemory;
    if (parsed == Parsed::Exactly) *found = id.Release();
    if (*found == nullptr) Trace("line left out, the folder does not know its entry [%S]", realName.c_str());
    return LineOutcome::Done;
}

}  // namespace

LineOutcome AppendFileOfLine(wchar_t* wide, size_t length, bool firstLine, LineLookup& lookup, ItemIds& items) {
    const size_t slash = LastBackslash(wide, length);
    if (!firstLine) {
        const Directory directory = DirectoryOfLine(wide, slash, lookup.first.written);
        if (directory == Directory::Other) {
            Trace("line left out, of another folder: [%S]", wide);
            return LineOutcome::Done;
        }
        // The directory ends with a separator, so no part of the path runs
        // across it: checked once for the menu, it need not be again.
        const size_t checked =
            directory == Directory::Spelled && lookup.first.staysInItsFolders ? DirectoryLength(wide, slash) : 0;
        if (!StaysInItsFolders(wide + checked, length - checked)) {
            Trace("line left out, it climbs out of its folder or names a device: [%S]", wide);
            return LineOutcome::Done;
        }
    }
    // The name is read where it stands in the line.
    wchar_t* const name = slash == WideText::npos ? wide : wide + slash + 1;
    const size_t nameLength = slash == WideText::npos ? length : length - slash - 1;
    LPITEMIDLIST id = nullptr;
    const LineOutcome outcome = OnlyFileFor(name, nameLength, lookup, &id);
    if (outcome != LineOutcome::Done || id == nullptr) return outcome;
    if (!items.push_back(id)) {
        if (lookup.allocator) lookup.allocator->Free(id);
        return LineOutcome::OutOfMemory;
    }
    return LineOutcome::Done;
}
