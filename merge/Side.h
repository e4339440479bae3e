#pragma once

// The two merge sheets of a generation: 表一 (the first, or main, table) and 表二.
enum Side
{
    FirstSide = 0,
    SecondSide = 1
};
