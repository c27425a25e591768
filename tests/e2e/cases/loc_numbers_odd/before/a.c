/* Three lines of one letter each, plain text rather than C. */
A
B
C
