#pragma once

// Indexes into Logger's table of ANSI select-graphic-rendition parameters.
// The underlying type is fixed so that any int, even one outside the table,
// is a valid value; Logger maps those to Reset.
struct AnsiColor
{
    enum Enum : int {
        Reset = 0,
        Black,
        Red,
        Green,
        Yellow,
        Blue,
        Magenta,
        Cyan,
        White,
        BoldBlack,
        BoldRed,
        BoldGreen,
        BoldYellow,
        BoldBlue,
        BoldMagenta,
        BoldCyan,
        BoldWhite,
        Bold
    };
    static constexpr int Count = Bold + 1;
};
