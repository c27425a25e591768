/*
 * Adds the squares of 1 to 10 and prints 385.
 */
#include <stdio.h>

static int square(int x)
{
    return x * x;
}

int main(void)
{
    int sum = 0;
    for (int i = 1; i <= 10; i++)
        sum += square(i);
    printf("sum of squares: %d\n", sum);
    return 0;
}
