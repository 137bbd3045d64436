# The wording of the q5to1(1) page of its own, for man/byte_map_program.1.in.
set(QZ_EXTENSION .QZ1)
set(QZ_MANUAL_SUMMARY "convert word processor documents from version 5 back to version 1")
set(QZ_MANUAL_CONVERTS "from the byte coding of version 5 of the word processor back into that of
version 1.")
set(QZ_MANUAL_BYTES "Bytes 0 to 127 are copied unchanged, apart from the tilde (126), which
becomes 128; bytes 128 to 255 pass through a fixed table.
Many bytes from 128 to 223 keep their value and the others move;
version 5 characters that version 1 lacks become near equivalents:
224 \\(-> 60 (\\(lq<\\(rq), 240 \\(-> 62 (\\(lq>\\(rq), 239 \\(-> 21, and
225\\(en228, 233 and 241\\(en244 become spaces.")
