#pragma once
#ifndef QUILLO_TRACE
// The DLL that ships: the body is empty, nothing is formatted or written, so
// a trace point costs nothing. (These lines stay where they are, so that the
// shipped DLL and its debug file keep their bytes.)
inline void Trace(const char* /*format*/, ...) {}
#else

// Trace marks a step of the plug-in with a printf-style format and its
// arguments. The trace build (QUILLO_TRACE defined) writes each trace point as
// one line through OutputDebugStringA, after the plug-in's name, for a
// debugger or a debug-output viewer to show.
//
// It formats each argument by its type, never by what the
// format claims: a conversion only chooses decimal or hexadecimal for a
// number; a text, narrow or wide, is written as text whatever conversion
// stands for it; a '%' that names no conversion stands for the next argument
// in its own form; a conversion with no argument left is written as it
// stands. Control characters in a text are written as <CR>, <LF> or <0xNN>,
// and a wide character that the code page cannot spell as <U+XXXX>: no file
// name holds '<' or '>'. A line longer than the buffer ends with "...".
//
// This form lives in an inline namespace of its own, so that code built with
// and without QUILLO_TRACE can be linked into one program.

#include <windows.h>

#include <cstddef>
#include <type_traits>

namespace trace {

// One argument, as its type says.
struct Arg {
    enum Kind { Signed, Unsigned, Pointer, Narrow, Wide };
    Kind kind;
    unsigned long long bits;  // a number, as unsigned, its sign extended
    unsigned width;           // bytes of the number's type
    const char* narrow;
    const wchar_t* wide;
};

inline Arg MakeText(const char* text) {
    return {Arg::Narrow, 0, 0, text, nullptr};
}
inline Arg MakeText(const wchar_t* text) {
    return {Arg::Wide, 0, 0, nullptr, text};
}
inline Arg ToArg(const char* text) {
    return MakeText(text);
}
inline Arg ToArg(char* text) {
    return MakeText(text);
}
inline Arg ToArg(const wchar_t* text) {
    return MakeText(text);
}
inline Arg ToArg(wchar_t* text) {
    return MakeText(text);
}
template <typename T>
Arg ToArg(T* pointer) {
    return {Arg::Pointer, reinterpret_cast<UINT_PTR>(pointer), sizeof pointer, nullptr, nullptr};
}
inline Arg ToArg(std::nullptr_t) {
    return {Arg::Pointer, 0, sizeof(void*), nullptr, nullptr};
}
// An enumeration is written as its number.
template <typename T, bool = std::is_enum<T>::value>
struct NumberOf {
    typedef T type;
};
template <typename T>
struct NumberOf<T, true> {
    typedef typename std::underlying_type<T>::type type;
};
template <typename T>
typename std::enable_if<std::is_integral<T>::value || std::is_enum<T>::value, Arg>::type ToArg(T value) {
    typedef typename NumberOf<T>::type Number;
    const Number number = static_cast<Number>(value);
    const Arg::Kind kind = std::is_signed<Number>::value ? Arg::Signed : Arg::Unsigned;
    return {kind, static_cast<unsigned long long>(number), sizeof(Number), nullptr, nullptr};
}

// The line of one trace point, cut short when it would not fit.
struct Line {
    static constexpr std::size_t kCapacity = 1024;
    char text[kCapacity];
    std::size_t length;
    bool cut;
};

inline void Put(Line& line, char c) {
    // Room stays for "...", the line's end and its terminator.
    if (line.length + 5 < Line::kCapacity) {
        line.text[line.length++] = c;
    } else {
        line.cut = true;
    }
}

inline void PutText(Line& line, const char* text) {
    while (*text) Put(line, *text++);
}

inline void PutHex(Line& line, unsigned long long value, unsigned digits, bool upper) {
    const char* figures = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char reversed[16];
    unsigned n = 0;
    do {
        reversed[n++] = figures[value & 0xF];
        value >>= 4;
    } while (value != 0 && n < sizeof reversed);
    while (n < digits) reversed[n++] = '0';
    while (n > 0) Put(line, reversed[--n]);
}

inline void PutDecimal(Line& line, unsigned long long value, bool negative) {
    char reversed[20];
    unsigned n = 0;
    do {
        reversed[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    if (negative) Put(line, '-');
    while (n > 0) Put(line, reversed[--n]);
}

inline void PutControl(Line& line, unsigned c) {
    if (c == '\r') {
        PutText(line, "<CR>");
    } else if (c == '\n') {
        PutText(line, "<LF>");
    } else {
        PutText(line, "<0x");
        PutHex(line, c, 2, false);
        Put(line, '>');
    }
}

inline void PutNarrow(Line& line, const char* text) {
    if (text == nullptr) return PutText(line, "(null)");
    for (; *text && !line.cut; ++text) {
        const unsigned char c = static_cast<unsigned char>(*text);
        if (c < 0x20 || c == 0x7F) {
            PutControl(line, c);
        } else {
            Put(line, *text);
        }
    }
}

inline void PutWide(Line& line, const wchar_t* text) {
    if (text == nullptr) return PutText(line, "(null)");
    for (; *text && !line.cut; ++text) {
        const wchar_t c = *text;
        if (c < 0x20 || c == 0x7F) {
            PutControl(line, c);
            continue;
        }
        if (c < 0x80) {
            Put(line, static_cast<char>(c));
            continue;
        }
        char bytes[8];
        BOOL lost = FALSE;
        const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, &c, 1, bytes, sizeof bytes, nullptr, &lost);
        if (n > 0 && !lost) {
            for (int i = 0; i < n; ++i) Put(line, bytes[i]);
        } else {
            PutText(line, "<U+");
            PutHex(line, c, 4, true);
            Put(line, '>');
        }
    }
}

inline void PutArg(Line& line, const Arg& arg, char conversion) {
    const bool hex = conversion == 'x' || conversion == 'X' || conversion == 'p';
    const bool upper = conversion == 'X';
    // The number's own bits, however wide its type.
    const unsigned long long mask = arg.width >= sizeof(unsigned long long) ? ~0ULL : (1ULL << (8 * arg.width)) - 1;
    switch (arg.kind) {
        case Arg::Narrow:
            return PutNarrow(line, arg.narrow);
        case Arg::Wide:
            return PutWide(line, arg.wide);
        case Arg::Pointer:
            return PutHex(line, arg.bits & mask, 1, upper);
        case Arg::Signed: {
            if (hex) return PutHex(line, arg.bits & mask, 1, upper);
            const bool negative = static_cast<long long>(arg.bits) < 0;
            if (conversion == 'u') return PutDecimal(line, arg.bits & mask, false);
            return PutDecimal(line, negative ? 0 - arg.bits : arg.bits, negative);
        }
        case Arg::Unsigned:
            if (hex) return PutHex(line, arg.bits & mask, 1, upper);
            return PutDecimal(line, arg.bits & mask, false);
    }
}

inline bool IsOneOf(char c, const char* set) {
    for (; *set; ++set) {
        if (*set == c) return true;
    }
    return false;
}

// The line for format and its count arguments, after the plug-in's name and
// ended by a line feed.
inline void Format(Line& line, const char* format, const Arg* args, std::size_t count) {
    line.length = 0;
    line.cut = false;
    PutText(line, "Quillobrante+: ");
    std::size_t next = 0;
    for (const char* p = format ? format : "(null)"; *p && !line.cut; ++p) {
        if (*p != '%') {
            Put(line, *p);
            continue;
        }
        if (p[1] == '%') {
            Put(line, '%');
            ++p;
            continue;
        }
        // Flags, width, precision and size say nothing here.
        const char* end = p + 1;
        while (*end && IsOneOf(*end, "-+ #0123456789.*hlLqjztI")) ++end;
        char conversion = 0;
        if (*end && IsOneOf(*end, "cdiouxXsSp")) {
            conversion = *end;
        } else {
            --end;  // a bare '%': what follows it is text
        }
        if (next < count) {
            PutArg(line, args[next++], conversion);
        } else {
            for (const char* q = p; q <= end; ++q) Put(line, *q);
        }
        p = end;
    }
    if (line.cut) {
        for (const char* q = "..."; *q; ++q) line.text[line.length++] = *q;
    }
    line.text[line.length++] = '\n';
    line.text[line.length] = '\0';
}

}  // namespace trace

inline namespace trace_written {

template <typename... Args>
void Trace(const char* format, const Args&... args) {
    const trace::Arg list[] = {trace::ToArg(args)..., trace::MakeText("")};
    trace::Line line;
    trace::Format(line, format, list, sizeof...(Args));
    OutputDebugStringA(line.text);
}

}  // namespace trace_written

#endif
