#!/usr/bin/env python3
"""Writes the HTML named character references as a C++ table.

The names and their characters come from Python's copy of the HTML
standard's table (html.entities.html5), so the table is never typed in.
Usage: make_entities.py OUTPUT.cpp
"""

import html.entities
import sys


def literal(text: str) -> str:
    # Octal escapes take at most three digits, so no later character can
    # extend one (hex escapes would swallow a following digit or letter).
    return '"' + ''.join('\\%03o' % b for b in text.encode('utf-8')) + '"'


def main() -> None:
    table = html.entities.html5
    # Sorted by the bytes of the name: the reader searches it by halves.
    names = sorted(table, key=lambda name: name.encode('ascii'))
    lines = [
        '// Made by tools/make_entities.py from html.entities.html5; do not edit.',
        '#include "markup/named_references.h"',
        '',
        'namespace tagloom::detail {',
        '',
        'const TNamedReference NamedReferences[] = {',
    ]
    for name in names:
        lines.append('    {"%s", %s},' % (name, literal(table[name])))
    lines += [
        '};',
        '',
        'const std::size_t NamedReferenceCount = %d;' % len(names),
        'const std::size_t LongestNamedReference = %d;' % max(len(name.rstrip(';')) for name in names),
        '',
        '}  // namespace tagloom::detail',
        '',
    ]
    with open(sys.argv[1], 'w', encoding='ascii') as out:
        out.write('\n'.join(lines))


if __name__ == '__main__':
    main()
