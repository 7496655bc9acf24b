# The first twenty questions of the golden bank (BANK) into OUT: a bank too small for a game.
file(READ ${BANK} text)
string(REGEX MATCHALL "Q: [^\n]*\n[^\n]*\n[^\n]*\n[^\n]*\n[^\n]*\n" blocks "${text}")
list(SUBLIST blocks 0 20 first)
string(JOIN "\n" out ${first})
file(WRITE ${OUT} "${out}")
