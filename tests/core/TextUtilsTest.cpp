/*
 * Pins the text helpers of core/TextUtils to concrete input and output pairs. Covered are number
 * parsing that takes a decimal comma or point, fixed-point formatting, file-name and slash
 * cleanup, one-based substring and search positions, replacement, trimming and case-insensitive
 * list lookup.
 */
#include "core/TextUtils.h"

#include <gtest/gtest.h>

#include <cmath>

// Either separator is read as the decimal mark: "1.234,56" gives 1234.56, yet "1,234,567" is
// expected to give 1. An exponent ("1e3"), a sign, surrounding blanks and trailing words ("7
// Stück") are taken; blank or non-numeric text gives 0.
TEST(TextToFloat, ReadsGermanAndEnglishNotation) {
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"12,5", 12.5},
        {"12.5", 12.5},
        {"1.234,56", 1234.56},
        {"12.345.678,90", 12345678.90},
        {"0", 0},
        {"", 0},
        {"   ", 0},
        {"1,234,567", 1},
        {"-2,7", -2.7},
        {" 3.25 ", 3.25},
        {"1e3", 1000},
        {"abc", 0},
        {"7 Stück", 7},
        {"0,0", 0},
        {"-1.234,50", -1234.5},
        {"+4", 4},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(TextToFloat(QString::fromUtf8(c.text)), c.expected) << c.text;
}

// The fraction is dropped rather than rounded: "3,9" gives 3 and "-2,7" gives -2, not -3.
TEST(TextToInt, TruncatesTowardZero) {
    EXPECT_EQ(TextToInt("2,5"), 2);
    EXPECT_EQ(TextToInt("3,9"), 3);
    EXPECT_EQ(TextToInt("-2,7"), -2);
    EXPECT_EQ(TextToInt("1.234,56"), 1234);
    EXPECT_EQ(TextToInt(""), 0);
}

// Output always uses a point and exactly the requested decimals; NaN and infinity give an empty
// string rather than text.
TEST(FixedText, FormatsWithPointAndExactDecimals) {
    EXPECT_EQ(FixedText(2, 12.5), "12.50");
    EXPECT_EQ(FixedText(2, 3), "3.00");
    EXPECT_EQ(FixedText(2, 1234567.891), "1234567.89");
    EXPECT_EQ(FixedText(0, -2.4), "-2");
    EXPECT_EQ(FixedText(2, std::nan("")), "");
    EXPECT_EQ(FixedText(2, INFINITY), "");
}

TEST(FileNames, SafeFileNameAndTrailingSlashes) {
    // Each non-ASCII letter, '#', '&' and the blank becomes one underscore: " ßöÖüÜä" turns into
    // seven.
    EXPECT_EQ(SafeFileName(QString::fromUtf8("Grüne Äpfel.jpg")), "Gr_ne__pfel.jpg");
    EXPECT_EQ(SafeFileName(QString::fromUtf8("a#b&c ßöÖüÜä.png")), "a_b_c_______.png");
    // A backslash after a slash leaves the slash, while a slash after a backslash or a doubled
    // slash is removed entirely.
    EXPECT_EQ(StripTrailingSlash("shop/\\"), "shop/");
    EXPECT_EQ(StripTrailingSlash("shop\\/"), "shop");
    EXPECT_EQ(StripTrailingSlash("http://x.de//"), "http://x.de");
    EXPECT_EQ(StripTrailingSlash(""), "");
}

// Positions start at 1 and 0 means not found: PosFrom(3, "abcabc", "b") skips the b at 2 and
// returns 5. A start of 0 acts like 1, and an empty needle finds nothing.
TEST(TextHelpers, PositionsCountFromOne) {
    EXPECT_EQ(CopyFrom("abcdef", 3), "cdef");
    EXPECT_EQ(CopyFrom("abc", 9), "");
    EXPECT_EQ(CopyRange("abcdef", 2, 4), "bcd");
    EXPECT_EQ(CopyRange("abcdef", 4, 2), "");
    EXPECT_EQ(LeftText("abcdef", 2), "ab");
    EXPECT_EQ(LeftText("ab", 5), "ab");
    EXPECT_EQ(RightText("abcdef", 2), "ef");
    EXPECT_EQ(RightText("abc", -1), "");
    EXPECT_EQ(PosFrom(0, "abcabc", "b"), 2);
    EXPECT_EQ(PosFrom(1, "abcabc", "b"), 2);
    EXPECT_EQ(PosFrom(3, "abcabc", "b"), 5);
    EXPECT_EQ(PosFrom(6, "abcabc", "b"), 0);
    EXPECT_EQ(PosFrom(1, "abc", ""), 0);
    EXPECT_EQ(PosBack(1, "abcabc", "b"), 5);
    EXPECT_EQ(PosBack(6, "abcabc", "b"), 0);
    EXPECT_EQ(PosBack(1, "abc", "x"), 0);
    EXPECT_EQ(ReverseText(QString::fromUtf8("äbc")), QString::fromUtf8("cbä"));
}

// Inserted text is not searched again, so doubling each of three a's gives six. An empty pattern
// changes nothing and matching is case-sensitive.
TEST(TextHelpers, ReplaceAllNeverSearchesInsertedText) {
    EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa");
    EXPECT_EQ(ReplaceAll("a'b'", "'", "''"), "a''b''");
    EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
    EXPECT_EQ(ReplaceAll("Abc", "a", "x"), "Abc");
}

TEST(TextHelpers, TrimListsAndComparisons) {
    // Tab, CR and LF count as white space on the left; the trailing blank stays.
    EXPECT_EQ(TrimLeftText(QString("\t\r\n  x y ")), "x y ");
    QStringList list;
    // Blank and whitespace-only entries are skipped, but kept entries are stored untrimmed.
    AddNonBlank(list, "  ");
    AddNonBlank(list, "");
    AddNonBlank(list, " Kunden ");
    AddNonBlank(list, "Lieferanten");
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0], " Kunden ");
    // Lookup ignores case and surrounding blanks but needs the whole entry, so "Kund" fails.
    // IndexOfContaining instead finds " ferant" inside "Lieferanten" despite the leading blank.
    EXPECT_EQ(IndexOfText(list, "kunden"), 0);
    EXPECT_EQ(IndexOfText(list, "LIEFERANTEN "), 1);
    EXPECT_EQ(IndexOfText(list, "Kund"), -1);
    EXPECT_EQ(IndexOfContaining(list, " ferant"), 1);
    EXPECT_EQ(IndexOfContaining(list, "xyz"), -1);
    EXPECT_EQ(MaxInt(3, -4), 3);
    EXPECT_EQ(MinInt(3, -4), -4);
}
