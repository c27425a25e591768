/* Both functions return 3, f through a constant sum split over two lines. */
int f(void)
{   return 1
    + 2;
}
int g(void)
{   int a = 3;
    /* nothing */
    return a; }
