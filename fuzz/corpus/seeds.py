#!/usr/bin/env python3
"""Writes the seed inputs of the three fuzzers into the directories here.

The fuzzers take their numbers from the end of an input (one byte each
here, several for a read size) and documents, patterns and names from its
front, so each seed is laid out by hand for what it should exercise.
"""
import os

here = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    os.makedirs(os.path.join(here, target), exist_ok=True)
    with open(os.path.join(here, target, name), 'wb') as seed:
        seed.write(data)


# conversion: the program by its place in programs/program_table.h (0 Q1TO5,
# 1 Q5TO1, 2 QZTOVP), repeats of the document, the read sizes, the offset of
# the bulk transform; then the document.
def conversion(name, program, repeats, sizes, offset, document):
    numbers = [program, repeats - 1, len(sizes)]
    for size in sizes:  # three bytes, the high one taken first
        numbers += [(size - 1) >> 16 & 0xFF, (size - 1) >> 8 & 0xFF, (size - 1) & 0xFF]
    numbers.append(offset)
    write('conversion', name, document + bytes(reversed(numbers)))


conversion('q1to5-end-of-data', 0, 1, [], 0, b'ab\x1acd')
conversion('q5to1-leading-end-of-data-tilde', 1, 1, [1, 2], 1, b'\x1a~\x7e\xe0\xf0\xef')
conversion('qztovp-codes-line-ends', 2, 3, [1, 2, 5], 2, b'\x80\r\n\xff<128>\x1a')
conversion('qztovp-empty', 2, 1, [], 0, b'')
conversion('q1to5-many-chunks', 0, 40, [65536, 3], 7,
           bytes(range(256)).replace(b'\x1a', b'') * 4)


# wildcard: the pattern, ended by a backslash and one more byte, then the name.
def wildcard(name, pattern, text):
    write('wildcard', name, pattern + b'\\ ' + text)


wildcard('star-extension', b'*.DOC', b'letter.doc')
wildcard('dot-star-no-dot', b'READ*.*', b'README')
wildcard('question-utf8', b'M?ller.DOC', 'Müller.DOC'.encode())
wildcard('two-stars', b'a*b*c', b'aXbYbZc')
wildcard('star-before-utf8', b'*er.DOC', 'Brief-Müller.DOC'.encode())

# line_editor: the locale (0 UTF-8, 1 ISO-8859-1, 2 C), whether the terminal
# takes cursor control, the screen width and column, then one byte per key;
# where the editor waits for more (behind Esc, or a character's first bytes)
# one byte before it, odd for a brief wait with no key (WAIT), even for a key
# (KEY). Width 0 stands for a terminal without cursor control.
WAIT, KEY = 1, 0
UTF8, LATIN1, C = 0, 1, 2


def editor(name, width, column, events, locale=UTF8):
    numbers = [locale] + ([0, column - 1] if width == 0 else [1, width - 2, column - 1])
    for event in events:
        numbers += [event] if isinstance(event, int) else list(event)
    write('line_editor', name, bytes(reversed(numbers)))


editor('plain-name', 80, 18, [b'A.DOC\r'])
editor('erase-arrow-recall', 80, 18, [b'abc\x08\x1b', KEY, b'[D\x01x\r\x06\x04\r'])
editor('wrap-and-erase', 20, 15, [b'0123456789' + b'\x08' * 7 + b'\r'])
editor('utf8-characters', 80, 18, [b'\xc3', KEY, b'\xbc\xe2', KEY, b'\x82', KEY, b'\xac\x08\x13\xf0',
                                   KEY, b'\x9d', KEY, b'\x84', KEY, b'\x9e\r'])
editor('full-line', 80, 18, [b'x' * 130 + b'\r'])
editor('esc-key-and-cut', 80, 18, [b'ab\x1b', WAIT, b'c\xc3', WAIT, b'\r'])
editor('wide-at-row-end', 40, 18, [b'x' * 20 + b'\xe6', KEY, b'\x97', KEY, b'\xa5\xe6', KEY, b'\x9c', KEY,
                                   b'\xac\x08\x08\r'])
editor('combining-marks', 40, 18, [b'x' * 22 + b'ab\x08\xcc', KEY, b'\x81\x01\r'])
editor('latin1-and-c1', 80, 18, [b'M\xfcller\x9b\x08\x08\r\x06\r'], LATIN1)
editor('c-locale', 80, 18, [b'M\xc3\xbcller\x08\r'], C)
editor('no-cursor-control', 0, 18, [b'A\xe6', KEY, b'\x97', KEY, b'\xa5e\xcc', KEY, b'\x81\x08\x08\x08\r'])


# wildcard_differential: the pattern, then names, each ended by a backslash
# and one more byte.
def differential(name, pattern, *names):
    write('wildcard_differential', name, b''.join(part + b'\\ ' for part in (pattern,) + names))


differential('star-stops-inside', b'*\xff*\x9b', b'\xff\xff\x9b', b'\xff\x9b', b'\x9b\xff\x9b')
differential('accents-and-letters', '*é*Z*é*Z'.encode(), 'xéyZéZ'.encode(), b'\xc3\xa9\xa9Z\xc3\xa9Z',
             b'eZeZ')
differential('lead-byte-alone', b'*\xc3?', 'é'.encode(), b'\xc3', b'a\xc3\xa9\xa9')
differential('question-dot-star', 'M?ller.*'.encode(), 'Müller'.encode(), b'M\xc3\xbc\xbcller.doc')
differential('long-character', b'*\xf0\x9f?*\x80', b'\xf0\x9f\x98\x80\x80', b'\xf0\x9f\x98\x80')
