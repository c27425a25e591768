/* f adds one before doubling, so 3 gives 8; g and h return constants. */
int f(int x)
{
    int y = x + 1;
    return y * 2;
}
int g(void) { return 0; }
int h(void) { return 1; }
