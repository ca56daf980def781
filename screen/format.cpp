// IRC formatting codes: read one at a time into the state of a line, drawn
// as PC colours and cell styles, removed where they cannot be shown.
#include <cstring>

#include "screen/screen.h"

namespace {

// The 16 standard IRC colours as the nearest of the PC's.
constexpr int8_t irc_to_pc[16] = {15, 0, 1, 2, 12, 4, 5, 6, 14, 10, 3, 11, 9, 13, 8, 7};
// And back, to write a state down as codes again.
constexpr int8_t pc_to_irc[16] = {1, 2, 3, 10, 5, 6, 7, 15, 14, 12, 9, 11, 4, 13, 8, 0};
// The PC's colours as a VGA card draws them.
constexpr uint32_t pc_rgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                 0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

bool digit(char c) { return c >= '0' && c <= '9'; }

int hex_digit(char c) {
    if (digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One or two digits at s into *n; the digits used.
int read_number(const char* s, int* n) {
    if (!digit(s[0])) return 0;
    *n = s[0] - '0';
    if (!digit(s[1])) return 1;
    *n = *n * 10 + (s[1] - '0');
    return 2;
}

// A colour number: 0-15 their PC colours, 99 and the extended colours
// (16-98, which the PC has no near match for) the default.
int8_t colour_of(int n) { return n < 16 ? irc_to_pc[n] : FMT_DEFAULT; }

// Six hex digits at s into *pc, the nearest PC colour; the digits used.
int read_hex(const char* s, int8_t* pc) {
    uint32_t rgb = 0;
    for (int i = 0; i < 6; i++) {
        const int d = hex_digit(s[i]);
        if (d < 0) return 0;
        rgb = rgb << 4 | static_cast<uint32_t>(d);
    }
    *pc = nearest_pc(rgb);
    return 6;
}

}  // namespace

int8_t nearest_pc(uint32_t rgb) {
    long best = -1;
    int8_t pc = 0;
    for (int8_t c = 0; c < 16; c++) {
        long dist = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            const long d =
                static_cast<long>((rgb >> shift) & 0xFF) - static_cast<long>((pc_rgb[c] >> shift) & 0xFF);
            dist += d * d;
        }
        if (best < 0 || dist < best) {
            best = dist;
            pc = c;
        }
    }
    return pc;
}

namespace {

// Colour codes: a foreground, then perhaps a comma and a background; a
// comma not followed by one is text. No colour at all ends colouring.
int colour_code(const char* s, Tformat* f) {
    const bool hex = s[0] == 0x04;
    int8_t fg, bg;
    int n, i = 1, used;
    if (hex) {
        used = read_hex(s + i, &fg);
    } else {
        used = read_number(s + i, &n);
        if (used) fg = colour_of(n);
    }
    if (!used) {
        f->fg = f->bg = FMT_DEFAULT;
        return 1;
    }
    i += used;
    f->fg = fg;
    if (s[i] == ',') {
        if (hex) {
            used = read_hex(s + i + 1, &bg);
        } else {
            used = read_number(s + i + 1, &n);
            if (used) bg = colour_of(n);
        }
        if (used) {
            f->bg = bg;
            i += 1 + used;
        }
    }
    return i;
}

}  // namespace

int fmt_code(const char* s, Tformat* f) {
    switch (s[0]) {
    case 0x02:
        f->bold = !f->bold;
        return 1;
    case 0x1F:
        f->underline = !f->underline;
        return 1;
    case 0x1D:
        f->italic = !f->italic;
        return 1;
    case 0x16:
        f->reverse = !f->reverse;
        return 1;
    case 0x1E:
        f->strike = !f->strike;
        return 1;
    case 0x11:
        return 1;  // monospace: every cell is
    case 0x0F:
        *f = Tformat{};
        return 1;
    case 0x03:
    case 0x04:
        return colour_code(s, f);
    default:
        return 0;
    }
}

bool fmt_has_codes(const char* text) { return std::strpbrk(text, FMT_CODE_BYTES) != nullptr; }

uint8_t fmt_attr(const Tformat& f, uint8_t base, uint8_t* style) {
    // A screen without colours shows the codes' bold and reverse alone.
    const bool colour = con_has_colour();
    int fg = f.fg == FMT_DEFAULT || !colour ? base & 0x0F : f.fg;
    int bg = f.bg == FMT_DEFAULT || !colour ? (base >> 4) & 7 : f.bg & 7;
    if (f.bold) fg |= 8;
    if (f.reverse) {
        const int t = fg;
        fg = bg;
        bg = t & 7;
    }
    *style = static_cast<uint8_t>((f.underline ? CON_UNDERLINE : 0) | (f.italic ? CON_ITALIC : 0) |
                                  (f.strike ? CON_STRIKE : 0));
    return static_cast<uint8_t>((base & 0x80) | (bg << 4) | fg);
}

int fmt_state_codes(const Tformat& f, char* out) {
    int n = 0;
    if (f.fg != FMT_DEFAULT || f.bg != FMT_DEFAULT) {
        // A default foreground before a background has no number of its own.
        const int fg = f.fg == FMT_DEFAULT ? 99 : pc_to_irc[f.fg];
        out[n++] = 0x03;
        out[n++] = static_cast<char>('0' + fg / 10);
        out[n++] = static_cast<char>('0' + fg % 10);
        if (f.bg != FMT_DEFAULT) {
            const int bg = pc_to_irc[f.bg];
            out[n++] = ',';
            out[n++] = static_cast<char>('0' + bg / 10);
            out[n++] = static_cast<char>('0' + bg % 10);
        }
    }
    if (f.bold) out[n++] = 0x02;
    if (f.underline) out[n++] = 0x1F;
    if (f.italic) out[n++] = 0x1D;
    if (f.reverse) out[n++] = 0x16;
    if (f.strike) out[n++] = 0x1E;
    out[n] = 0;
    return n;
}

char* fmt_strip(char* text) {
    char* out = std::strpbrk(text, FMT_CODE_BYTES);
    if (!out) return text;
    Tformat f;
    for (const char* in = out; *in;) {
        const int n = fmt_code(in, &f);
        if (n)
            in += n;
        else
            *out++ = *in++;
    }
    *out = 0;
    return text;
}

void fmt_write(const char* text, uint8_t base) {
    Tformat f;
    const char* s = text;
    for (;;) {
        const size_t plain = std::strcspn(s, FMT_CODE_BYTES);
        if (plain) con_write(s, plain);
        s += plain;
        if (!*s) break;
        s += fmt_code(s, &f);
        uint8_t style;
        con_textattr(fmt_attr(f, base, &style));
        con_textstyle(style);
    }
    con_textattr(base);
    con_textstyle(0);
}
