/* Text that the assembler reads as code once its scrubbing is off:
   a comment start, quotes, a character constant, a bar. */
int f(int x) { /* starts a comment */
    const char *s = "a|b'c\"d /* quoted */";
    char c = '"';
    return x | s[1] | c;  // ' a lone quote
}
/*
| a line that starts with a bar
*/
int g(int y) {
    return y | 1;  /* | at the start: */
}
