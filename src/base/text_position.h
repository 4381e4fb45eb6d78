#pragma once

// A place in the program: a 1-based line and a 0-based column counted in the UTF-16
// units of that line's text, the way the editor and QString count.
struct TextPos {
    int line = 1;
    int column = 0;

    friend bool operator==(const TextPos& a, const TextPos& b) { return a.line == b.line && a.column == b.column; }
    friend bool operator!=(const TextPos& a, const TextPos& b) { return !(a == b); }
    friend bool operator<(const TextPos& a, const TextPos& b)
    {
        return a.line < b.line || (a.line == b.line && a.column < b.column);
    }
    friend bool operator<=(const TextPos& a, const TextPos& b) { return !(b < a); }
    friend bool operator>(const TextPos& a, const TextPos& b) { return b < a; }
    friend bool operator>=(const TextPos& a, const TextPos& b) { return !(a < b); }
};

// A stretch of text from start (inclusive) to end (exclusive); start <= end.
struct TextRange {
    TextPos start;
    TextPos end;
    bool empty() const { return start == end; }
    friend bool operator==(const TextRange& a, const TextRange& b) { return a.start == b.start && a.end == b.end; }
};
