# The wording of the q1to5(1) page of its own, for man/byte_map_program.1.in.
set(QZ_EXTENSION .QZ5)
set(QZ_MANUAL_SUMMARY "convert word processor documents from version 1 to version 5.5")
set(QZ_MANUAL_CONVERTS "from the byte coding of version 1 of the word processor into that of
version 5.5.")
set(QZ_MANUAL_BYTES "Bytes 0 to 127 are copied unchanged; bytes 128 to 255 pass through a fixed
table.
Most bytes from 129 to 223 keep their value or move by a few places; byte 128
becomes 65 (\\(lqA\\(rq), and the bytes from 224 on move furthest:
224 \\(-> 183, 240 \\(-> 133, 251 \\(-> 210, 253 \\(-> 239, for example.")
