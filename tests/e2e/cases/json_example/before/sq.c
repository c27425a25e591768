/* With a 32-bit int, the product fits for x from -46340 to 46340. */
int square(int x)
{
    return x * x;
}
