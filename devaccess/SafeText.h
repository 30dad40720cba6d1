// Text from outside made safe to print, log, store and hand to another
// program: what a device or a peer on the network sent (a USB string
// descriptor or device ID, an SNMP value, an mDNS service name or TXT value).
// Header-only, so the backend and the setup tools, which link no plug-in,
// use the same rule as the USB and network plug-ins.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

namespace vscore {

// The engine's device-record texts hold 127 bytes and a terminator.
constexpr size_t kRecordTextBytes = 127;

namespace safetext {

// The length (1 to 4) of the well-formed UTF-8 character that begins the
// size bytes at p, or 0 when they begin none; then *bad is the length of
// the ill-formed part to replace (its longest start that could have begun a
// character, at least 1). size is at least 1.
inline size_t CharLength(const unsigned char* p, size_t size, size_t* bad)
{
    const unsigned char first = p[0];
    size_t need = 0;
    unsigned char low = 0x80;  // the range of the second byte; later bytes take 80..BF
    unsigned char high = 0xBF;
    if (first < 0x80) {
        return 1;
    } else if (first >= 0xC2 && first <= 0xDF) {
        need = 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
        need = 3;
        low = first == 0xE0 ? 0xA0 : 0x80;   // no overlong form
        high = first == 0xED ? 0x9F : 0xBF;  // no surrogate
    } else if (first >= 0xF0 && first <= 0xF4) {
        need = 4;
        low = first == 0xF0 ? 0x90 : 0x80;   // no overlong form
        high = first == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
    } else {
        *bad = 1;
        return 0;
    }
    size_t i = 1;
    for (; i < need && i < size; ++i) {
        if (p[i] < low || p[i] > high) {
            break;
        }
        low = 0x80;
        high = 0xBF;
    }
    if (i == need) {
        return need;
    }
    *bad = i;
    return 0;
}

}  // namespace safetext

// Writes the safe form of text into out: the text ends at its first NUL or
// after size bytes; each control character (bytes below 0x20, 0x7F, and
// U+0080 to U+009F) becomes a blank, each ill-formed UTF-8 sequence U+FFFD.
// At most outSize - 1 bytes are written, never part of a character, then a
// NUL (nothing when outSize is 0). Well-formed text without control
// characters that fits is copied unchanged, so a safe text passes again as
// it is and the call also cuts a safe text at a character. Returns the
// bytes written before the NUL. text and out must not overlap. No I/O; any
// thread.
inline size_t CopySafeText(const char* text, size_t size, char* out, size_t outSize)
{
    if (outSize == 0) {
        return 0;
    }
    size = text != nullptr ? strnlen(text, size) : 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t length = 0;
    for (size_t at = 0; at < size;) {
        size_t bad = 0;
        const size_t n = safetext::CharLength(bytes + at, size - at, &bad);
        const char* piece = text + at;
        size_t pieceLength = n;
        if (n == 0) {
            piece = "\xEF\xBF\xBD";
            pieceLength = 3;
            at += bad;
        } else {
            const bool control = (n == 1 && (bytes[at] < 0x20 || bytes[at] == 0x7F)) ||
                                 (n == 2 && bytes[at] == 0xC2 && bytes[at + 1] <= 0x9F);
            if (control) {
                piece = " ";
                pieceLength = 1;
            }
            at += n;
        }
        if (pieceLength > outSize - 1 - length) {
            break;
        }
        std::memcpy(out + length, piece, pieceLength);
        length += pieceLength;
    }
    out[length] = '\0';
    return length;
}

// The whole safe form of size bytes of text (see CopySafeText), however it
// grew: at most threefold, U+FFFD for one byte. Any thread.
inline std::string WholeSafeText(const char* text, size_t size)
{
    std::string safe(size * 3 + 1, '\0');
    safe.resize(CopySafeText(text, size, &safe[0], safe.size()));
    return safe;
}

}  // namespace vscore
