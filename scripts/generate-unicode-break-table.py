#!/usr/bin/env python3
"""Writes Core/Sessions/UnicodeBreakTable.cpp, the grapheme break classes vesk-hook uses without ICU.

Run by hand when the Unicode version changes; the build never runs it and it downloads nothing.
Its input is the Unicode Character Database of the version ICU uses (ICU 72 = Unicode 15.0.0;
Debian's `unicode-data` package installs it under /usr/share/unicode):

  auxiliary/GraphemeBreakProperty.txt   Grapheme_Cluster_Break
  emoji/emoji-data.txt                  Extended_Pictographic
  Scripts.txt                           Script (not Script_Extensions, as ICU's uscript_getScript)
  IndicSyllabicCategory.txt             Consonant and Virama for the Indic conjunct rule
  UnicodeData.txt                       Canonical_Combining_Class

Usage: scripts/generate-unicode-break-table.py [UCD folder] > Core/Sessions/UnicodeBreakTable.cpp
tests/Core/Sessions/UnicodeTextTest.cpp checks the result against ICU for every code point.
"""
import os
import re
import sys

# The scripts whose consonants and viramas ICU's character rules link into conjuncts.
CONJUNCT_SCRIPTS = {"Bengali", "Devanagari", "Gujarati", "Malayalam", "Oriya", "Telugu"}

GRAPHEME_CLASSES = {
    "CR": "cr", "LF": "lf", "Control": "control", "ZWJ": "zwj", "Regional_Indicator": "regionalIndicator",
    "Prepend": "prepend", "SpacingMark": "spacingMark", "L": "l", "V": "v", "T": "t", "LV": "lv", "LVT": "lvt",
}

HANGUL_SYLLABLES = range(0xAC00, 0xD7A3 + 1)  # LV or LVT by arithmetic, see breakClass()

HEADER = """\
// Generated from ICU 72 (Unicode 15.0): the Grapheme_Cluster_Break property and
// Extended_Pictographic, plus the Indic conjunct classes of ICU's rules (consonants and viramas
// of Bengali, Devanagari, Gujarati, Malayalam, Oriya and Telugu; extends with a combining class),
// as sorted ranges. Hangul syllables are computed, not listed.
// Written by scripts/generate-unicode-break-table.py; edit the script, not this file.
// tests/Core/Sessions/UnicodeTextTest.cpp checks every code point against ICU.
#include <algorithm>
#include <iterator>

#include "Core/Sessions/UnicodeText.h"

namespace vesk::UnicodeText {
namespace {

using C = BreakClass;
struct Range {
  char32_t first;
  char32_t last;
  BreakClass value;
};

constexpr Range kRanges[] = {
"""

FOOTER = """\
};

}  // namespace

BreakClass breakClass(char32_t c) {
  if (c >= 0xAC00 && c <= 0xD7A3) return (c - 0xAC00) % 28 == 0 ? C::lv : C::lvt;
  const auto* it = std::upper_bound(std::begin(kRanges), std::end(kRanges), c,
                                    [](char32_t value, const Range& range) { return value < range.first; });
  if (it == std::begin(kRanges)) return C::other;
  --it;
  return c <= it->last ? it->value : C::other;
}

}  // namespace vesk::UnicodeText
"""

LINE = re.compile(r"^([0-9A-F]+)(?:\.\.([0-9A-F]+))?\s*;\s*([^#\s]+)")


def property_ranges(path):
    """(first, last, value) for each data line of a UCD property file."""
    with open(path, encoding="utf-8") as file:
        for line in file:
            match = LINE.match(line)
            if match:
                first = int(match.group(1), 16)
                yield first, int(match.group(2) or match.group(1), 16), match.group(3)


def property_map(path, wanted=None):
    values = {}
    for first, last, value in property_ranges(path):
        if wanted is None or value in wanted:
            for code in range(first, last + 1):
                values[code] = value
    return values


def combining_classes(path):
    """Code points with a non-zero canonical combining class (UnicodeData.txt field 3)."""
    marked = set()
    with open(path, encoding="utf-8") as file:
        for line in file:
            fields = line.split(";")
            if fields[3] != "0":
                marked.add(int(fields[0], 16))
    return marked


def classify(ucd):
    grapheme = property_map(os.path.join(ucd, "auxiliary", "GraphemeBreakProperty.txt"))
    pictographic = property_map(os.path.join(ucd, "emoji", "emoji-data.txt"), {"Extended_Pictographic"})
    scripts = property_map(os.path.join(ucd, "Scripts.txt"), CONJUNCT_SCRIPTS)
    indic = property_map(os.path.join(ucd, "IndicSyllabicCategory.txt"), {"Consonant", "Virama"})
    combining = combining_classes(os.path.join(ucd, "UnicodeData.txt"))

    def value(code):
        if code in pictographic:
            return "extendedPictographic"
        if code in scripts and indic.get(code) == "Consonant":
            return "linkingConsonant"
        if code in scripts and indic.get(code) == "Virama":
            return "conjunctLinker"
        name = grapheme.get(code)
        if name == "Extend":
            return "extendWithCombiningClass" if code in combining else "extend"
        return GRAPHEME_CLASSES.get(name, "other")

    ranges = []
    for code in range(0x110000):
        if code in HANGUL_SYLLABLES:
            continue
        name = value(code)
        if name == "other":
            continue
        if ranges and ranges[-1][2] == name and ranges[-1][1] == code - 1:
            ranges[-1][1] = code
        else:
            ranges.append([code, code, name])
    return ranges


def main():
    ucd = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unicode"
    out = [HEADER]
    for first, last, name in classify(ucd):
        out.append(f"    {{0x{first:X}, 0x{last:X}, C::{name}}},\n")
    out.append(FOOTER)
    sys.stdout.write("".join(out))


if __name__ == "__main__":
    main()
